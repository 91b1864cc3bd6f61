#include "framework/server/graceful/inherited_sockets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/http/listener.h"

namespace larch::server {
namespace {

// Listeners' sockets put in a row of descriptors from a high number on, as
// a restart hands them on; closed at the end.
class HandedRow {
 public:
  static constexpr int first = 400;

  void add(std::size_t sockets) {
    http::ListenResult opened = http::open_listener("127.0.0.1:0", http::Network::tcp4, sockets);
    for (int fd : opened.listener->release_sockets()) {
      ::dup2(fd, next_);  // dup2 leaves the copy inheritable
      ::close(fd);
      ++next_;
    }
  }
  void add_other(int fd) { ::dup2(fd, next_++); }
  ~HandedRow() {
    for (int fd = first; fd < next_; ++fd) ::close(fd);
  }

 private:
  int next_ = first;
};

std::vector<std::size_t> sizes(const std::vector<InheritedListener>& listeners) {
  std::vector<std::size_t> result;
  for (const InheritedListener& listener : listeners) result.push_back(listener.sockets.size());
  return result;
}

TEST(InheritedListeners, EachRunOfOneAddressIsTheNextNamedListener) {
  HandedRow row;
  row.add(3);
  row.add(1);
  row.add(2);
  const std::vector<std::string> names = {"http", "https", "admin"};
  const std::vector<InheritedListener> listeners =
      read_inherited_listeners(HandedRow::first, names);
  ASSERT_EQ(listeners.size(), 3u);
  EXPECT_EQ(listeners[0].name, "http");
  EXPECT_EQ(listeners[2].name, "admin");
  EXPECT_EQ(sizes(listeners), (std::vector<std::size_t>{3, 1, 2}));
  EXPECT_EQ(listeners[1].sockets.front(), HandedRow::first + 3);
  for (const InheritedListener& listener : listeners) {
    for (int fd : listener.sockets) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  }
}

TEST(InheritedListeners, TheRowEndsAtTheFirstOtherDescriptorOrWhenTheNamesRunOut) {
  {
    HandedRow row;
    row.add(2);
    row.add_other(STDERR_FILENO);
    row.add(1);
    const std::vector<std::string> names = {"http", "admin"};
    EXPECT_EQ(sizes(read_inherited_listeners(HandedRow::first, names)),
              (std::vector<std::size_t>{2}));
  }
  {
    HandedRow row;
    row.add(2);
    row.add(1);
    const std::vector<std::string> names = {"http"};
    EXPECT_EQ(sizes(read_inherited_listeners(HandedRow::first, names)),
              (std::vector<std::size_t>{2}));
  }
  const std::vector<std::string> names = {"http"};
  EXPECT_TRUE(read_inherited_listeners(HandedRow::first, names).empty());
}

}  // namespace
}  // namespace larch::server
