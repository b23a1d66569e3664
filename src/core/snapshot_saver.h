// Saving copies of the lists on a thread of its own, so that the window thread never waits for
// the disk, however long the lists are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "store/data_file.h"
#include "store/item_store.h"

namespace velunor {

class SnapshotSaver {
  public:
    // What became of one snapshot.
    struct Outcome {
        uint64_t ticket = 0;  // the number submit gave the snapshot
        bool saved = false;
        int error = 0;          // the reason, when it was not saved (an errno value)
        DataFileNotice notice;  // another program's version of data.db, when one was kept
        DataFileStamp stamp;    // data.db as saved, when it was
    };

    SnapshotSaver();
    // Saves the snapshot still waiting, if any, then ends the thread.
    ~SnapshotSaver();
    SnapshotSaver(const SnapshotSaver&) = delete;
    SnapshotSaver& operator=(const SnapshotSaver&) = delete;

    // Window thread: hands over a copy of the lists to be saved into run_dir and returns its
    // ticket (1, 2, 3… in the order of the calls). Only the newest snapshot waits: one handed
    // over earlier and not begun yet is dropped, so the saves never overtake each other and
    // data.db ends with the newest lists. `saved` runs on the saver thread once the outcome can
    // be taken; it tells the window thread to take it. Without a thread (none could be made) the
    // save runs here, before submit returns.
    uint64_t submit(ItemStore snapshot, std::filesystem::path run_dir, std::function<void()> saved);
    // The ticket of the newest snapshot handed over; 0 before the first.
    uint64_t newest_ticket() const;
    // Any thread: the oldest outcome not taken yet.
    std::optional<Outcome> take_outcome();
    // Waits until no snapshot waits or is being saved, and every `saved` call has returned.
    void wait_idle();

    // Window thread: the lists have been saved or rescued some other way (the exit's own save):
    // the copy of the newest snapshot kept for finish_for_exit goes.
    void forget_unsaved();
    // Any thread, when the process ends by a way that passes the program's own exit (exit()
    // called inside a library, as when the display goes): finishes the save being made or
    // waiting, and when the newest snapshot could not be saved, writes it as a rescue copy into
    // rescue_dir. Returns that copy's path, or an empty path when none was needed or it failed.
    // On the saver thread itself (exit() called from a save) it does not wait for that save.
    std::filesystem::path finish_for_exit(const std::filesystem::path& rescue_dir);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor
