// Names resolved as the interpreter resolves them (scopes.h): the frame's
// entries from the last pushed, then the globals from the first declared;
// at a stop from the copy the client reads, during a run from the view.
#include "scopes.h"

#include "check/outline.h"

namespace dap {

bool is_builtin(std::string_view name) {
  for (const char* builtin : morvel::check::builtin_names)
    if (name == builtin) return true;
  return false;
}

std::optional<int> stop_scope::variable(std::string_view name) const {
  if (frame_ >= 0 && frame_ < static_cast<int>(stop_.frames.size())) {
    const auto& locals = stop_.frames[static_cast<std::size_t>(frame_)].locals;
    for (auto v = locals.rbegin(); v != locals.rend(); ++v)
      if (!v->name.empty() && v->name == name) return v->value;
  }
  for (const dap::variable& v : stop_.globals)
    if (!v.name.empty() && v.name == name) return v.value;
  return std::nullopt;
}

std::optional<int> view_scope::variable(std::string_view name) const {
  morvel_var v;
  int frame = morvel_view_frame_count(view_) - 1;
  for (int i = morvel_view_local_count(view_, frame) - 1; i >= 0; --i)
    if (morvel_view_local(view_, frame, i, &v) && *v.name && name == v.name) return v.value;
  int globals = morvel_view_global_count(view_);
  for (int i = 0; i < globals; ++i)
    if (morvel_view_global(view_, i, &v) && *v.name && name == v.name) return v.value;
  return std::nullopt;
}

}  // namespace dap
