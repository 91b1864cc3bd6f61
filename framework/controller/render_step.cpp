#include "framework/controller/render_step.h"

#include "framework/controller/page_answer.h"
#include "framework/templates/set/page_render.h"

namespace larch::controller {
namespace {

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

}  // namespace

std::optional<std::string> render_from(templates::TemplateSet& set,
                                       const media::CompressionSettings& compression,
                                       ControllerBase& page) {
  if (!page.render_enabled()) return std::nullopt;
  templates::PageRender fields{
      .controller_name = page.controller_and_action().first,
      .action_name = page.controller_and_action().second,
      .template_name = std::string(page.template_name()),
      .view_path = page.view_path(),
      .layout = page.layout(),
      .layout_sections = page.layout_sections(),
      .template_prefix = page.template_prefix(),
      .template_extension = page.template_extension(),
  };
  std::string& buffer = render_buffer();
  std::optional<templates::TemplateError> failure = templates::render_to_bytes(
      set, page.services().settings->WebConfig.ViewsPath, page.context(), fields, buffer);
  page.set_template_name(std::move(fields.template_name));
  if (failure) return std::move(failure->text);
  answer_page(page.context(), compression, buffer);
  if (buffer.capacity() > kept_buffer_capacity) {
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.reserve(initial_buffer_capacity);
  }
  return std::nullopt;
}

}  // namespace larch::controller
