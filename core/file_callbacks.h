#pragma once
// The C-runtime file callbacks every renderer starts with (both sets), until the host
// replaces them with SetFileSystem. Safe to call from any thread; a handle is a FILE*.
// CFileCallbackSets: the renderer's two sets as its loads see them.
#include <atomic>
#include <deque>

#include "core/renderer_interface.h"

// _wfopen(path, "rb"): 0 with the size and handle stored, -1 (size 0) when it cannot be
// opened. A caller that passes no handle pointer gets the size and the file closed again.
std::int32_t DefaultFileOpen(const WCHAR* path, std::int32_t* size, LumiFileHandle* file);
// fclose when the handle is not null; always 0.
std::int32_t DefaultFileClose(LumiFileHandle file);
// fread; a short read is not an error. -1 for a null handle.
std::int32_t DefaultFileRead(LumiFileHandle file, void* buffer, std::int32_t length, std::int32_t* count);
// fseek with origin 0 (start), 1 (current) or 2 (end); any other origin counts from the
// start. -1 for a null handle, else fseek's result.
std::int32_t DefaultFileSeek(LumiFileHandle file, std::int32_t offset, std::int32_t origin);

STRU_FILE_CALLBACKS DefaultFileCallbacks();

// The renderer's two file-callback sets: the first serves background loads, the second the
// host thread's reads. A set once given out never changes: Set publishes new ones, so a load
// that took a set opens, reads and closes its file through that one set, whatever the host
// stores meanwhile. Every set given out stays valid as long as this object; an equal set is
// given out again, so what is kept is bounded by the distinct sets a host ever passes.
class CFileCallbackSets {
public:
    CFileCallbackSets();  // both sets DefaultFileCallbacks()
    CFileCallbackSets(const CFileCallbackSets&) = delete;
    CFileCallbackSets& operator=(const CFileCallbackSets&) = delete;

    // Host thread only.
    void Set(const STRU_FILE_CALLBACKS& background, const STRU_FILE_CALLBACKS& foreground);
    // Any thread: the set current now.
    const STRU_FILE_CALLBACKS* Background() const { return background_.load(std::memory_order_acquire); }
    const STRU_FILE_CALLBACKS* Foreground() const { return foreground_.load(std::memory_order_acquire); }

private:
    const STRU_FILE_CALLBACKS* Keep(const STRU_FILE_CALLBACKS& set);

    std::deque<STRU_FILE_CALLBACKS> kept_;  // never erased: loads point into it
    std::atomic<const STRU_FILE_CALLBACKS*> background_;
    std::atomic<const STRU_FILE_CALLBACKS*> foreground_;
};
