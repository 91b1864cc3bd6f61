#include "framework/http/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/http/loopback.h"

namespace larch::http {
namespace {

using testing::ipv6_loopback_available;

TEST(Listener, ListensOnNamedAndBracketedHosts) {
  ListenResult named = open_listener("localhost:0", Network::tcp, 2);
  ASSERT_TRUE(named.listener) << named.error;
  EXPECT_EQ(named.listener->local_address(), "127.0.0.1:" + std::to_string(named.listener->port()));
  if (ipv6_loopback_available()) {
    // The brackets keep the colons of the address apart from the one before the port, and
    // local_address() has to put them back.
    ListenResult bracketed = open_listener("[::1]:0", Network::tcp, 2);
    ASSERT_TRUE(bracketed.listener) << bracketed.error;
    EXPECT_EQ(bracketed.listener->local_address(),
              "[::1]:" + std::to_string(bracketed.listener->port()));
  }
}

TEST(Listener, ListenErrorsNameOperationNetworkAddressCallAndReason) {
  ListenResult first = open_listener(":0", Network::tcp, 2);
  // Has to stay open until the loop is done, because one case expects its port to be taken.
  ASSERT_TRUE(first.listener);
  const std::string port = std::to_string(first.listener->port());
  // Taken by a socket that does not share its port.
  const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the address is the IPv4 wildcard; holding a port there collides with a later bind
  // to the wildcard or to 127.0.0.1.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  ASSERT_EQ(::bind(plain, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(plain, 1), 0);
  socklen_t size = sizeof address;
  // Port 0 was only a request; the number the kernel chose has to be read back, in network byte
  // order.
  getsockname(plain, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string plain_port = std::to_string(ntohs(address.sin_port));

  const struct {
    std::string address;
    Network network;
    std::string error;
  } cases[] = {
      {":" + plain_port, Network::tcp,
       "listen tcp :" + plain_port + ": bind: address already in use"},
      {":" + plain_port, Network::tcp4,
       "listen tcp4 :" + plain_port + ": bind: address already in use"},
      {"127.0.0.1:" + plain_port, Network::tcp4,
       "listen tcp4 127.0.0.1:" + plain_port + ": bind: address already in use"},
      // Another listener of this process does not get to share the port either.
      {":" + port, Network::tcp, "listen tcp :" + port + ": bind: address already in use"},
      {"8080", Network::tcp, "listen tcp 8080: address 8080: missing port in address"},
      {":99999", Network::tcp, "listen tcp :99999: address :99999: unknown port"},
  };
  for (const auto& c : cases) {
    const ListenResult result = open_listener(c.address, c.network, 2);
    EXPECT_FALSE(result.listener) << c.address;
    EXPECT_EQ(result.error, c.error);
  }
  ::close(plain);
}

TEST(Listener, OpensOneSocketPerAcceptingThreadOnOnePort) {
  ListenResult result = open_listener("127.0.0.1:0", Network::tcp4, 3);
  ASSERT_TRUE(result.listener) << result.error;
  const std::uint16_t port = result.listener->port();
  // The descriptors now belong to the test, which closes each one after checking its port.
  std::vector<int> sockets = result.listener->release_sockets();
  ASSERT_EQ(sockets.size(), 3u);
  for (int fd : sockets) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    EXPECT_EQ(ntohs(local.sin_port), port);
    ::close(fd);
  }
}

bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Sockets as another process hands them on: listening, inheritable.
std::vector<int> inheritable_sockets(std::size_t count) {
  ListenResult opened = open_listener("127.0.0.1:0", Network::tcp4, count);
  std::vector<int> fds = opened.listener->release_sockets();
  for (int fd : fds) ::fcntl(fd, F_SETFD, 0);
  return fds;
}

TEST(AdoptListener, TakesOverSocketsThatListenAndServesOnThem) {
  const std::vector<int> fds = inheritable_sockets(2);
  ListenResult adopted = adopt_listener(fds, Network::tcp4, 3);
  ASSERT_TRUE(adopted.listener) << adopted.error;
  const std::span<const int> taken = adopted.listener->descriptors();
  ASSERT_EQ(taken.size(), 3u) << "the first is duplicated for the third thread";
  EXPECT_EQ(taken[0], fds[0]);
  EXPECT_EQ(taken[1], fds[1]);
  for (int fd : taken) EXPECT_TRUE(close_on_exec(fd)) << fd;
  const std::uint16_t port = adopted.listener->port();
  EXPECT_EQ(adopted.listener->local_address(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(listening_address(fds[0]), adopted.listener->local_address());

  Server server(
      [](ResponseWriter& writer, Request&) -> asio::awaitable<void> {
        writer.write("adopted");
        co_return;
      },
      [](std::string_view) {}, testing::TestServer::default_options());
  std::thread serving([&] { server.serve(std::move(*adopted.listener)); });
  testing::Client client(port);
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(client.read_answer().body, "adopted");
  server.close();
  serving.join();
}

TEST(AdoptListener, RefusesWhatIsNoListeningSocketOfOneAddressAndLeavesItOpen) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const int unbound = ::socket(AF_INET, SOCK_STREAM, 0);
  const std::vector<int> first = inheritable_sockets(1);
  const std::vector<int> second = inheritable_sockets(1);
  const struct {
    std::vector<int> fds;
    std::string error;
  } cases[] = {
      {{pipe_ends[0]},
       "listen tcp fd " + std::to_string(pipe_ends[0]) + ": not a listening TCP socket"},
      {{unbound}, "listen tcp fd " + std::to_string(unbound) + ": not a listening TCP socket"},
      {{first[0], second[0]},
       "listen tcp fd " + std::to_string(second[0]) + ": not on the address " +
           *listening_address(first[0])},
      {{}, "listen tcp: no descriptor to take over"},
  };
  for (const auto& c : cases) {
    const ListenResult result = adopt_listener(c.fds, Network::tcp, 2);
    EXPECT_FALSE(result.listener);
    EXPECT_EQ(result.error, c.error);
    for (int fd : c.fds) EXPECT_GE(::fcntl(fd, F_GETFD), 0) << fd << " stays open";
  }
  for (int fd : {pipe_ends[0], pipe_ends[1], unbound, first[0], second[0]}) ::close(fd);
}

namespace fs = std::filesystem;

// A temporary folder of its own, removed at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "larch-listener-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

int unix_socket_at(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool connects_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST(UnixListener, ReplacesAStaleSocketFileAndRemovesItsOwnAtTheEnd) {
  TempDir dir;
  const std::string path = dir.file("app.sock");
  ::close(unix_socket_at(path));  // a socket file that nothing listens on any more
  ASSERT_TRUE(fs::is_socket(path));
  {
    ListenResult result = open_unix_listener(path, 3);
    ASSERT_TRUE(result.listener) << result.error;
    EXPECT_TRUE(result.listener->is_unix());
    EXPECT_FALSE(result.listener->is_ipv6());
    EXPECT_EQ(result.listener->local_address(), path);
    EXPECT_EQ(result.listener->port(), 0);
    EXPECT_TRUE(connects_to(path));
    Listener moved = std::move(*result.listener);
    result.listener.reset();
    EXPECT_TRUE(fs::exists(path)) << "a moved-from listener owns no file";
    const std::vector<int> sockets = moved.release_sockets();
    EXPECT_EQ(sockets.size(), 3u);
    for (int fd : sockets) {
      EXPECT_EQ(listening_network(fd), Network::unix_socket);
      ::close(fd);
    }
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(UnixListener, LeavesOtherFilesAloneAndSaysWhy) {
  TempDir dir;
  const std::string data = dir.file("data.txt");
  std::ofstream(data) << "keep me";
  const std::string long_path = "/tmp/" + std::string(120, 'l');
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {data, "listen unix " + data + ": bind: address already in use"},
      {dir.file("missing/app.sock"),
       "listen unix " + dir.file("missing/app.sock") + ": bind: no such file or directory"},
      {long_path, "listen unix " + long_path + ": bind: invalid argument"},
  };
  for (const auto& c : cases) {
    const ListenResult result = open_unix_listener(c.path, 1);
    EXPECT_FALSE(result.listener);
    EXPECT_EQ(result.error, c.error);
  }
  std::ifstream kept(data);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST(AdoptListener, TakesOverAUnixDomainSocketAndLeavesItsFile) {
  TempDir dir;
  const std::string path = dir.file("inherited.sock");
  const int unix_fd = unix_socket_at(path);
  ASSERT_EQ(::listen(unix_fd, 8), 0);
  const std::vector<int> tcp = inheritable_sockets(1);
  EXPECT_EQ(listening_network(unix_fd), Network::unix_socket);
  EXPECT_EQ(listening_network(tcp[0]), Network::tcp);
  EXPECT_EQ(listening_address(unix_fd), path);

  // Each kind is taken over only as what it is.
  const struct {
    int fd;
    Network network;
    std::string error;
  } refused[] = {
      {tcp[0], Network::unix_socket,
       "listen unix fd " + std::to_string(tcp[0]) + ": not a listening Unix-domain socket"},
      {unix_fd, Network::tcp,
       "listen tcp fd " + std::to_string(unix_fd) + ": not a listening TCP socket"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(adopt_listener({&c.fd, 1}, c.network, 1).error, c.error);
  }
  {
    ListenResult adopted = adopt_listener({&unix_fd, 1}, Network::unix_socket, 2);
    ASSERT_TRUE(adopted.listener) << adopted.error;
    EXPECT_TRUE(adopted.listener->is_unix());
    EXPECT_EQ(adopted.listener->local_address(), path);
    EXPECT_EQ(adopted.listener->port(), 0);
    EXPECT_EQ(adopted.listener->descriptors().size(), 2u);
    EXPECT_TRUE(connects_to(path));
  }
  // A socket taken over is not the listener's to remove.
  EXPECT_TRUE(fs::is_socket(path));
  ::close(tcp[0]);
}

}  // namespace
}  // namespace larch::http
