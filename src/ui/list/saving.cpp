#include "ui/list/saving.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "store/data_file.h"
#include "system/file_ops.h"

namespace velunor {

namespace {

// Window thread: what the outcome of one save means. `newest`: it saved the newest lists, so
// every confirmed change is on disk when it worked. `quiet`: a failure is not told (the exit
// tells of its own).
void take_outcome(Context& ctx, bool saved, int error, bool newest, bool quiet) {
    if (saved) {
        // The file that could not be read is kept aside now (or there was none).
        ctx.store.keep_unreadable_file = false;
        if (newest) {
            ctx.state.unsaved_changes = false;
        }
        ctx.state.save_failure_shown = false;
        return;
    }
    if (quiet || ctx.state.save_failure_shown) {
        return;
    }
    ctx.state.save_failure_shown = true;
    ctx.toolkit.message_box(save_failure_text(ctx, error), kSaveErrorCaption, MessageButtons::ok);
}

// Window thread: takes the saver's outcomes one at a time, oldest first. One at a time, because
// the message box runs the window thread's events meanwhile, and a task posted by a later save
// may take the next outcome there.
void take_save_outcomes(Context& ctx, bool quiet) {
    if (ctx.saver == nullptr) {
        return;
    }
    while (const std::optional<SnapshotSaver::Outcome> outcome = ctx.saver->take_outcome()) {
        if (outcome->saved) {
            // The exit's own save compares data.db with the file the saver left.
            ctx.store.file_stamp = outcome->stamp;
        }
        tell_data_file_notice(ctx, outcome->notice);
        take_outcome(ctx, outcome->saved, outcome->error,
                     outcome->ticket == ctx.saver->newest_ticket(), quiet);
    }
}

}  // namespace

std::string data_file_notice_text(const DataFileNotice& notice) {
    using Kind = DataFileNotice::Kind;
    struct Words {
        Kind kind;
        const char* kept;  // the file has a name of its own now
        const char* left;  // it is still data.db (it had to stay, or got no second name yet)
    };
    static constexpr Words kWords[] = {
        {Kind::unreadable, "data.db 已损坏，无法完整读取。原文件已另存为：",
         "data.db 已损坏，无法完整读取。原文件保留在："},
        {Kind::not_a_file, "data.db 不是普通文件，未读取。它已另存为：",
         "data.db 不是普通文件，未读取。它保留在："},
        {Kind::no_permission, "", "没有读取 data.db 的权限，列表未读入，该文件保持原样："},
        {Kind::changed_elsewhere, "data.db 已被其他程序修改，修改后的文件已另存为：", ""},
    };
    const bool kept = notice.path.filename() != std::filesystem::path("data.db");
    for (const Words& words : kWords) {
        if (words.kind == notice.kind) {
            // The path follows on a line of its own.
            return std::string(kept ? words.kept : words.left) + "\r\n" +
                   file_ops::utf8_path(notice.path);
        }
    }
    return {};
}

void tell_data_file_notice(Context& ctx, const DataFileNotice& notice) {
    std::string text = data_file_notice_text(notice);
    if (text.empty()) {
        return;
    }
    ctx.toolkit.post([&ctx, text = std::move(text)] {
        ctx.toolkit.message_box(text, kDataFileNoticeCaption, MessageButtons::ok);
    });
}

std::string save_failure_text(const Context& ctx, int error) {
    return "保存失败：无法写入 " + file_ops::utf8_path(data_file_path(ctx.run_dir).parent_path()) +
           "\r\n" + save_error_text(error);
}

void save_confirmed_change(Context& ctx) {
    ctx.state.unsaved_changes = true;
    if (ctx.saver == nullptr) {
        int error = EIO;
        DataFileNotice notice;
        const bool saved = save_items(ctx.store, ctx.run_dir, &error, &notice);
        tell_data_file_notice(ctx, notice);
        take_outcome(ctx, saved, error, true, false);
        return;
    }
    // The copy is taken here, on the window thread, in turn with every change of the lists.
    ctx.saver->submit(ctx.store, ctx.run_dir,
                      [&ctx] { ctx.toolkit.post([&ctx] { take_save_outcomes(ctx, false); }); });
}

void settle_saves(Context& ctx) {
    if (ctx.saver == nullptr) {
        return;
    }
    ctx.saver->wait_idle();
    take_save_outcomes(ctx, true);
}

}  // namespace velunor
