#pragma once
// What a connection needs only while it reads or answers a request: the
// read buffer, the parser, the request, the answer's header and body
// buffers. Connections take one from their thread's pool when bytes arrive
// and give it back when they go idle, so an idle connection holds none.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/http/header.h"
#include "framework/http/request.h"
#include "framework/http/request_parser.h"

namespace larch::http {

struct Workspace {
  Workspace();

  // Read buffer: bytes [begin, end) are read and not yet used.
  std::vector<char> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;

  RequestParser parser;
  Request request;
  Header response_header;
  std::string response_head;
  std::string response_body;

  std::size_t buffered() const { return end - begin; }
  std::span<char> unread() { return {buffer.data() + begin, end - begin}; }
  // The room after the unread bytes, for reading more.
  std::span<char> spare() { return {buffer.data() + end, buffer.size() - end}; }
  // Makes room for at least `room` bytes after `end`, moving the unread
  // bytes to the front or growing the buffer.
  void make_room(std::size_t room);
  // Ready for another request (or another connection); storage is kept,
  // but for buffers that grew for something large.
  void reset_for_next_request();
  void reset_for_reuse();
};

class WorkspacePool {
 public:
  std::unique_ptr<Workspace> acquire();
  void release(std::unique_ptr<Workspace> workspace);

 private:
  std::vector<std::unique_ptr<Workspace>> free_;
};

}  // namespace larch::http
