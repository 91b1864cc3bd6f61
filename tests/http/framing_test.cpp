#include "framework/http/framing.h"

#include <gtest/gtest.h>

namespace larch::http {
namespace {

struct PlanCase {
  const char* name;
  int status;
  const char* declared;    // the handler's Content-Length; "" for none
  const char* connection;  // the handler's Connection field; "" for none
  std::size_t body_size;
  bool complete;
  FramingContext context;
  Framing framing;
  std::int64_t length;
  bool computed_length;
  bool send_body;
  bool keep_alive;
};

constexpr FramingContext get11{false, true, true, false};
constexpr FramingContext head11{true, true, true, false};
constexpr FramingContext get10{false, false, false, false};
constexpr FramingContext get10_keep_alive{false, false, true, false};
constexpr FramingContext client_closes{false, true, false, false};
constexpr FramingContext server_closes{false, true, true, true};

constexpr Framing length = Framing::length;
constexpr Framing chunked = Framing::chunked;
constexpr Framing none = Framing::none;
constexpr Framing until_close = Framing::until_close;

TEST(Framing, PlansByStatusLengthBodyRequestAndConnection) {
  const PlanCase cases[] = {
      {"empty", 200, "", "", 0, true, get11, length, 0, true, true, true},
      {"fits", 200, "", "", 2048, true, get11, length, 2048, true, true, true},
      {"one over", 200, "", "", 2049, true, get11, chunked, -1, false, true, true},
      {"flushed early", 200, "", "", 10, false, get11, chunked, -1, false, true, true},
      {"declared", 200, "10000", "", 2, false, get11, length, 10000, false, true, true},
      {"declared 0", 200, "0", "", 0, true, get11, length, 0, false, true, true},
      {"declared invalid", 200, "ten", "", 3, true, get11, length, 3, true, true, true},
      {"declared, 19 digits", 200, "9223372036854775807", "", 3, true, get11, length,
       9223372036854775807, false, true, true},
      {"declared too large", 200, "9223372036854775808", "", 3, true, get11, length, 3, true, true,
       true},
      {"HEAD fits", 200, "", "", 19, true, head11, length, 19, true, false, true},
      {"HEAD large", 200, "", "", 5000, true, head11, chunked, -1, false, false, true},
      {"HEAD declared", 200, "5", "", 0, true, head11, length, 5, false, false, true},
      {"204", 204, "", "", 0, true, get11, none, -1, false, false, true},
      {"304", 304, "", "", 0, true, get11, none, -1, false, false, true},
      {"101", 101, "", "", 0, true, get11, none, -1, false, false, true},
      {"204 declared", 204, "5", "", 0, true, get11, length, 5, false, false, true},
      {"1.0", 200, "", "", 100, true, get10, length, 100, true, true, false},
      {"1.0 keep-alive", 200, "", "", 100, true, get10_keep_alive, length, 100, true, true, true},
      {"1.0 large", 200, "", "", 2049, true, get10_keep_alive, until_close, -1, false, true, false},
      {"client closes", 200, "", "", 5, true, client_closes, length, 5, true, true, false},
      {"server closes", 200, "", "", 5, true, server_closes, length, 5, true, true, false},
      {"handler closes", 200, "", "keep-alive, Close", 5, true, get11, length, 5, true, true,
       false},
      {"handler keeps alive", 200, "", "keep-alive", 5, true, get11, length, 5, true, true, true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Header header;
    if (*c.declared != '\0') header.add("Content-Length", c.declared);
    if (*c.connection != '\0') header.add("Connection", c.connection);
    const FramingPlan plan = plan_framing(c.status, header, c.body_size, c.complete, c.context);
    EXPECT_EQ(plan.framing, c.framing);
    EXPECT_EQ(plan.length, c.length);
    EXPECT_EQ(plan.computed_length, c.computed_length);
    EXPECT_EQ(plan.send_body, c.send_body);
    EXPECT_EQ(plan.keep_alive, c.keep_alive);
  }
}

TEST(Framing, AnyConnectionFieldOfTheHandlerThatListsCloseCloses) {
  Header header;
  header.add("Connection", "keep-alive");
  header.add("connection", " upgrade ,\tclose ");
  EXPECT_FALSE(plan_framing(200, header, 0, true, get11).keep_alive);
}

}  // namespace
}  // namespace larch::http
