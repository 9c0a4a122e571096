#pragma once
// Two file-callback sets, A and B, over the C runtime's, that note every call in order:
// "A.Open", then for a read, a seek or a close the set called and the set whose open made
// the handle it was given ("A.Read(A)", "B.Close(A)"). A renderer can be switched from A to
// B while a load on another thread is held inside its open through A, between its open and
// its reads. One instance at a time; any thread.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_callbacks.h"

namespace lumi::test {

class RecordingFileSets {
public:
    RecordingFileSets() {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.holdNext = state.held = state.released = false;
        state.calls.clear();
    }
    ~RecordingFileSets() { Release(); }  // never leaves a thread held
    RecordingFileSets(const RecordingFileSets&) = delete;
    RecordingFileSets& operator=(const RecordingFileSets&) = delete;

    static STRU_FILE_CALLBACKS A() { return {&Open<'A'>, &Close<'A'>, &Read<'A'>, &Seek<'A'>}; }
    static STRU_FILE_CALLBACKS B() { return {&Open<'B'>, &Close<'B'>, &Read<'B'>, &Seek<'B'>}; }

    // Stores A as the renderer's first set, runs `startLoad` (a load that opens its file
    // through that set on another thread) and, while that load holds its file open, stores
    // B; then lets the load go on. The second set is the C runtime's throughout.
    void SwitchFromAToBWhileOpen(IRenderer* renderer, const std::function<void()>& startLoad) {
        const STRU_FILE_CALLBACKS host = DefaultFileCallbacks();
        const STRU_FILE_CALLBACKS a = A();
        const STRU_FILE_CALLBACKS b = B();
        renderer->SetFileSystem(a.Open, a.Close, a.Read, a.Seek, host.Open, host.Close, host.Read, host.Seek);
        State& state = Shared();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.holdNext = true;
        }
        startLoad();
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.changed.wait(lock, [&] { return state.held; });
        }
        renderer->SetFileSystem(b.Open, b.Close, b.Read, b.Seek, host.Open, host.Close, host.Read, host.Seek);
        Release();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(Shared().mutex);
        return Shared().calls;
    }

private:
    void Release() {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.released = true;
        state.changed.notify_all();
    }

    struct Handle {
        char opener;
        LumiFileHandle file;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool holdNext = false;
        bool held = false;
        bool released = false;
        std::vector<std::string> calls;
    };
    static State& Shared() {
        static State state;
        return state;
    }
    static void Note(std::string call) {
        std::lock_guard<std::mutex> lock(Shared().mutex);
        Shared().calls.push_back(std::move(call));
    }
    static std::string Used(char set, const char* what, LumiFileHandle file) {
        const char opener = file != nullptr ? static_cast<Handle*>(file)->opener : '-';
        return std::string{set} + "." + what + "(" + opener + ")";
    }

    template <char kSet>
    static std::int32_t Open(const WCHAR* path, std::int32_t* size, LumiFileHandle* file) {
        Note(std::string{kSet} + ".Open");
        if (file == nullptr) return DefaultFileOpen(path, size, nullptr);
        LumiFileHandle opened = nullptr;
        const std::int32_t result = DefaultFileOpen(path, size, &opened);
        *file = opened != nullptr ? new Handle{kSet, opened} : nullptr;
        if (kSet == 'A') {
            State& state = Shared();
            std::unique_lock<std::mutex> lock(state.mutex);
            if (state.holdNext) {
                state.holdNext = false;
                state.held = true;
                state.changed.notify_all();
                state.changed.wait(lock, [&] { return state.released; });
            }
        }
        return result;
    }
    template <char kSet>
    static std::int32_t Close(LumiFileHandle file) {
        Note(Used(kSet, "Close", file));
        if (file == nullptr) return 0;
        auto* handle = static_cast<Handle*>(file);
        DefaultFileClose(handle->file);
        delete handle;
        return 0;
    }
    template <char kSet>
    static std::int32_t Read(LumiFileHandle file, void* buffer, std::int32_t length, std::int32_t* count) {
        Note(Used(kSet, "Read", file));
        return file != nullptr ? DefaultFileRead(static_cast<Handle*>(file)->file, buffer, length, count) : -1;
    }
    template <char kSet>
    static std::int32_t Seek(LumiFileHandle file, std::int32_t offset, std::int32_t origin) {
        Note(Used(kSet, "Seek", file));
        return file != nullptr ? DefaultFileSeek(static_cast<Handle*>(file)->file, offset, origin) : -1;
    }
};

}  // namespace lumi::test
