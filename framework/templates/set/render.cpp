#include "framework/templates/set/render.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "framework/media/encoding_negotiation.h"
#include "framework/media/page_body.h"

namespace larch::templates {
namespace {

void append_lower(std::string& out, std::string_view text) {
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A page larger than this gives its memory back after it is sent, so that
// one big page does not stay with its thread.
constexpr std::size_t kept_buffer_capacity = std::size_t{1} << 20;
constexpr std::size_t initial_buffer_capacity = 16 * 1024;

std::string& render_buffer() {
  thread_local std::string buffer = [] {
    std::string reserved;
    reserved.reserve(initial_buffer_capacity);
    return reserved;
  }();
  return buffer;
}

// Rebuilds from disk the entries this render will execute. Failures are
// logged by the build, and an entry that fails keeps its last good form.
void dev_reread(TemplateSet& set, std::string_view directory, const PageRender& page) {
  std::vector<std::string_view> names{page.template_name};
  if (!page.layout.empty()) names.push_back(page.layout);
  if (page.layout_sections) {
    for (const auto& [section, name] : *page.layout_sections) {
      if (!name.empty()) names.push_back(name);
    }
  }
  set.build_view_directory(directory, names);
}

std::optional<TemplateError> render_layout(TemplateSet& set, std::string_view directory,
                                           context::Context& context, const PageRender& page,
                                           const core::Value& data, std::string& out) {
  context.set_data(core::Value::static_text("LayoutContent"), core::Value(core::Kind::Html, out));
  if (page.layout_sections) {
    for (const auto& [section, name] : *page.layout_sections) {
      if (name.empty()) {
        context.set_data(core::Value(section), core::Value::static_text(""));
        continue;
      }
      out.clear();
      if (auto failure = set.execute_template(out, name, directory, data)) return failure;
      context.set_data(core::Value(section), core::Value(core::Kind::Html, out));
    }
  }
  out.clear();
  return set.execute_template(out, page.layout, directory, data);
}

}  // namespace

void resolve_template_name(PageRender& page) {
  if (page.template_name.empty()) {
    append_lower(page.template_name, page.controller_name);
    page.template_name += '/';
    append_lower(page.template_name, page.action_name);
    page.template_name += '.';
    page.template_name += page.template_extension;
  }
  if (!page.template_prefix.empty()) page.template_name.insert(0, page.template_prefix);
}

std::optional<TemplateError> render_to_bytes(TemplateSet& set, std::string_view views_path,
                                             context::Context& context, PageRender& page,
                                             std::string& out) {
  resolve_template_name(page);
  const std::string_view directory = page.view_path.empty() ? views_path : page.view_path;
  if (set.options().dev) dev_reread(set, directory, page);

  const core::Value data(context.shared_data());
  out.clear();
  auto failure = set.execute_template(out, page.template_name, directory, data);
  if (failure || page.layout.empty()) return failure;
  return render_layout(set, directory, context, page, data, out);
}

std::optional<TemplateError> render_step(TemplateSet& set, std::string_view views_path,
                                         context::Context& context, PageRender& page) {
  if (!page.render_enabled) return std::nullopt;
  std::string& buffer = render_buffer();
  if (auto failure = render_to_bytes(set, views_path, context, page, buffer)) return failure;
  if (http::Header& header = context.response().header(); !header.has("Content-Type")) {
    header.add("Content-Type", "text/html; charset=utf-8");  // absent: nothing to replace
  }
  send_body(context, buffer);
  if (buffer.capacity() > kept_buffer_capacity) {
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.reserve(initial_buffer_capacity);
  }
  return std::nullopt;
}

void send_body(context::Context& context, std::string_view bytes) {
  if (context.compress()) {
    const http::Request& request = context.request();
    const std::string_view encoding =
        media::negotiate_encoding(request.method, request.header.get("Accept-Encoding"));
    thread_local std::string compressed;
    const media::PageBody page = media::compress_page_body(encoding, bytes, compressed);
    if (!page.content_encoding.empty()) {
      context.set_header("Content-Encoding", page.content_encoding);
    }
    bytes = page.bytes;
  }
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, bytes.size());
  context.set_header("Content-Length", std::string_view(digits, end - digits));
  if (const int status = context.output_status(); status != 0) {
    context.write_status(status);
    context.set_output_status(0);
  }
  context.write_body(bytes);
}

}  // namespace larch::templates
