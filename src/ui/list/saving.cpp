#include "ui/list/saving.h"

#include <cerrno>

#include "store/data_file.h"
#include "store/file_ops.h"

namespace velunor {

std::string save_failure_text(const Context& ctx, int error) {
    return "保存失败：无法写入 " + file_ops::utf8_path(data_file_path(ctx.run_dir).parent_path()) +
           "\r\n" + save_error_text(error);
}

void save_confirmed_change(Context& ctx) {
    ctx.state.unsaved_changes = true;
    int error = EIO;
    if (save_items(ctx.store, ctx.run_dir, &error)) {
        ctx.state.unsaved_changes = false;
        ctx.state.save_failure_shown = false;
        return;
    }
    if (!ctx.state.save_failure_shown) {
        ctx.state.save_failure_shown = true;
        ctx.toolkit.message_box(save_failure_text(ctx, error), kSaveErrorCaption,
                                MessageButtons::ok);
    }
}

}  // namespace velunor
