#include "framework/http/workspace.h"

#include <cstring>

#include "framework/http/limits.h"

namespace larch::http {

Workspace::Workspace() : buffer(limits::read_buffer_bytes) {
  response_head.reserve(512);
  response_body.reserve(limits::response_buffer_bytes);
}

void Workspace::make_room(std::size_t room) {
  if (buffer.size() - end >= room) return;
  const std::size_t unread = end - begin;
  if (begin > 0 && buffer.size() - unread >= room) {
    std::memmove(buffer.data(), buffer.data() + begin, unread);
  } else {
    std::size_t size = buffer.size();
    while (size - unread < room) size *= 2;
    std::vector<char> grown(size);
    std::memcpy(grown.data(), buffer.data() + begin, unread);
    buffer.swap(grown);
  }
  begin = 0;
  end = unread;
}

void Workspace::reset_for_next_request() {
  parser.reset();
  response_header.clear();
  response_head.clear();
  response_body.clear();
  if (response_body.capacity() > limits::max_kept_body_bytes) {
    std::string().swap(response_body);
    response_body.reserve(limits::response_buffer_bytes);
  }
}

void Workspace::reset_for_reuse() {
  reset_for_next_request();
  begin = end = 0;
  if (buffer.size() > limits::read_buffer_bytes) {
    std::vector<char>(limits::read_buffer_bytes).swap(buffer);
  }
}

std::unique_ptr<Workspace> WorkspacePool::acquire() {
  if (free_.empty()) return std::make_unique<Workspace>();
  std::unique_ptr<Workspace> workspace = std::move(free_.back());
  free_.pop_back();
  return workspace;
}

void WorkspacePool::release(std::unique_ptr<Workspace> workspace) {
  if (free_.size() >= limits::max_pooled_workspaces) return;
  workspace->reset_for_reuse();
  free_.push_back(std::move(workspace));
}

}  // namespace larch::http
