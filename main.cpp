#include "framework/server/run.h"

int main() { larch::server::run(); }
