#include "core/device_call_failure.h"

#include "core/event_log.h"
#include "core/exception.h"
#include "platform/dxerr/dxerr.h"
#include "platform/win32/text.h"
#include "platform/win32/wide_format.h"

void CDeviceCallFailure::Begin() {
    cause_.clear();
    count_ = 0;
}

void CDeviceCallFailure::Record(const std::u16string& cause) {
    if (cause_.empty()) cause_ = cause.empty() ? std::u16string(u"(no cause given)") : cause;
    ++count_;
}

void CDeviceCallFailure::EndFrame() {
    if (!HasFailed()) {
        runLogged_ = false;
        return;
    }
    if (!runLogged_) WriteLog(u"EndScene - a device call failed, the frame is not drawn whole: %s", cause_.c_str());
    runLogged_ = true;
}

void CDeviceCallFailure::EndDraw(const char16_t* operation) {
    if (HasFailed()) WriteLog(u"%s - a device call failed, nothing is drawn: %s", operation, cause_.c_str());
}

std::u16string FailedCall(const char16_t* call, HRESULT hr) {
    return win32::FormatWide(u"%s [%s]", call, DXGetErrorDescriptionW(hr));
}

HRESULT DrawSceneAndClose(IDirect3DDevice9* device, const std::function<void()>& draws, std::u16string* failure) {
    try {
        draws();
    } catch (const lumi::Exception& error) {
        // The rest of the scene's draws is lost; the scene itself must still be closed, or the
        // device refuses every later BeginScene.
        if (failure != nullptr) *failure = win32::Utf8ToUtf16(error.what());
    } catch (...) {
        device->EndScene();
        throw;
    }
    return device->EndScene();
}
