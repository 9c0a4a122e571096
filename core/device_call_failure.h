#pragma once
// A device call that fails inside a frame or an off-screen draw (a dynamic-buffer lock, a
// surface query, a render-target or depth switch, a depth-surface creation) costs that frame
// or that draw only: the renderer closes the scene it opened, puts its own target back and
// gives back what it took. CDeviceCallFailure is where the frame or draw under way keeps the
// first such failure, so that the renderer can tell what it lost: in the event log, and as a
// false result where the operation has one.
//
// A failure that lasts (video memory that stays short) would fail every frame: a run of failed
// frames is logged once, when it starts. A failed off-screen draw is logged every time, as its
// caller's other refusals are.
#include <functional>
#include <string>

#include "platform/d3d9/d3d9.h"

class CDeviceCallFailure {
public:
    // A frame's drawing or an off-screen draw begins: nothing has failed in it yet.
    void Begin();
    // Notes what failed ("vertex buffer lock failed.", "SetRenderTarget [<description>]");
    // the first failure of the frame or draw is the one told.
    void Record(const std::u16string& cause);
    bool HasFailed() const { return !cause_.empty(); }
    // Failures noted since Begin, so that a caller can tell whether a step of its own failed.
    int Count() const { return count_; }

    // The frame's drawing has ended. A failed frame is logged
    //   "EndScene - a device call failed, the frame is not drawn whole: <cause>"
    // unless the frame before it failed too; a frame drawn whole ends the run.
    void EndFrame();
    // The device was reset: whatever failed before it, the next failed frame is told again.
    void EndRun() { runLogged_ = false; }
    // An off-screen draw has ended; a failed one is logged
    //   "<operation> - a device call failed, nothing is drawn: <cause>".
    void EndDraw(const char16_t* operation);

private:
    std::u16string cause_;
    int count_ = 0;
    bool runLogged_ = false;
};

// The cause of a failed device call as the log tells it: "<call> [<DirectX description>]".
std::u16string FailedCall(const char16_t* call, HRESULT hr);

// The draws of one scene the caller opened on `device`, then the scene's close: EndScene comes
// whether the draws end normally, meet a failed device call or throw anything else (which goes
// on to the caller once the scene is closed). A failed device call inside the draws (a buffer
// lock or unlock the device refused, thrown as lumi::Exception) ends them, and its message is
// put in `*failure`, which is left alone otherwise. Returns EndScene's result.
HRESULT DrawSceneAndClose(IDirect3DDevice9* device, const std::function<void()>& draws, std::u16string* failure);
