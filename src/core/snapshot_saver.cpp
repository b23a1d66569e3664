#include "core/snapshot_saver.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "store/data_file.h"

namespace velunor {

namespace {

struct Snapshot {
    uint64_t ticket = 0;
    ItemStore store;
    std::filesystem::path run_dir;
    std::function<void()> saved;
};

}  // namespace

struct SnapshotSaver::Impl {
    // Saves one snapshot. Runs on the saver thread, or on the window thread when there is none;
    // never on both.
    Outcome save(Snapshot& snapshot) {
        // A damaged data.db is kept aside by the first save that works. The snapshots taken
        // before the window thread learnt of that still ask for it, and must not put the new
        // file aside instead.
        // Likewise they carry the stamp of the file as the window thread last knew it, not as
        // the last save here left it: that save's own file is no other program's change.
        if (data_file_written) {
            snapshot.store.keep_unreadable_file = false;
            snapshot.store.file_stamp = written_stamp;
        }
        Outcome outcome{
            .ticket = snapshot.ticket, .saved = false, .error = EIO, .notice = {}, .stamp = {}};
        outcome.saved =
            save_items(snapshot.store, snapshot.run_dir, &outcome.error, &outcome.notice);
        if (outcome.saved) {
            data_file_written = true;
            written_stamp = snapshot.store.file_stamp;
            outcome.stamp = written_stamp;
        }
        return outcome;
    }

    // Under the mutex, after each save: the newest lists are kept while they are on disk
    // nowhere, so that an exit that passes the window thread can still rescue them.
    void keep_if_unsaved(const Outcome& outcome, Snapshot& snapshot) {
        if (outcome.saved) {
            unsaved.reset();
        } else if (snapshot.ticket == newest) {
            unsaved = std::move(snapshot.store);
        }
    }

    void saver_loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return waiting.has_value() || stopping; });
            if (!waiting.has_value()) {
                return;
            }
            Snapshot snapshot = std::move(*waiting);
            waiting.reset();
            busy = true;
            lock.unlock();
            const Outcome outcome = save(snapshot);
            lock.lock();
            outcomes.push_back(outcome);
            keep_if_unsaved(outcome, snapshot);
            lock.unlock();
            if (snapshot.saved) {
                snapshot.saved();
            }
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<Snapshot> waiting;
    std::deque<Outcome> outcomes;
    std::optional<ItemStore> unsaved;  // the newest snapshot, while its save has failed
    uint64_t newest = 0;
    bool busy = false;
    bool stopping = false;
    bool data_file_written = false;  // touched by save() only
    DataFileStamp written_stamp;     // data.db as the last save left it; save() only
    std::thread thread;
};

SnapshotSaver::SnapshotSaver() : impl_(std::make_unique<Impl>()) {
    try {
        impl_->thread = std::thread([impl = impl_.get()] { impl->saver_loop(); });
    } catch (const std::system_error&) {
        // No thread: submit saves on the caller's thread.
    }
}

SnapshotSaver::~SnapshotSaver() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

uint64_t SnapshotSaver::submit(ItemStore snapshot, std::filesystem::path run_dir,
                               std::function<void()> saved) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    const uint64_t ticket = ++d.newest;
    Snapshot job{.ticket = ticket,
                 .store = std::move(snapshot),
                 .run_dir = std::move(run_dir),
                 .saved = std::move(saved)};
    if (!d.thread.joinable()) {
        lock.unlock();
        const Outcome outcome = d.save(job);
        lock.lock();
        d.outcomes.push_back(outcome);
        d.keep_if_unsaved(outcome, job);
        lock.unlock();
        if (job.saved) {
            job.saved();
        }
        return ticket;
    }
    d.waiting = std::move(job);
    lock.unlock();
    d.changed.notify_all();
    return ticket;
}

uint64_t SnapshotSaver::newest_ticket() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->newest;
}

std::optional<SnapshotSaver::Outcome> SnapshotSaver::take_outcome() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->outcomes.empty()) {
        return std::nullopt;
    }
    const Outcome outcome = impl_->outcomes.front();
    impl_->outcomes.pop_front();
    return outcome;
}

void SnapshotSaver::wait_idle() {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [this] { return !impl_->waiting.has_value() && !impl_->busy; });
}

void SnapshotSaver::forget_unsaved() {
    std::lock_guard lock(impl_->mutex);
    impl_->unsaved.reset();
}

std::filesystem::path SnapshotSaver::finish_for_exit(const std::filesystem::path& rescue_dir) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    if (d.thread.joinable() && d.thread.get_id() != std::this_thread::get_id()) {
        // The saver thread runs on while the process ends; it saves what waits.
        d.changed.wait(lock, [&d] { return !d.waiting.has_value() && !d.busy; });
    } else if (d.waiting.has_value()) {
        Snapshot job = std::move(*d.waiting);
        d.waiting.reset();
        lock.unlock();
        const Outcome outcome = d.save(job);
        lock.lock();
        d.keep_if_unsaved(outcome, job);
    }
    if (!d.unsaved.has_value()) {
        return {};
    }
    ItemStore store = std::move(*d.unsaved);
    d.unsaved.reset();
    lock.unlock();
    return save_rescue_copy(store, rescue_dir);
}

}  // namespace velunor
