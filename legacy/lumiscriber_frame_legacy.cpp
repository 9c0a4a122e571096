// CLumiscriber (legacy build): the frame loop, device loss and reset.
#include <exception>

#include "core/event_log.h"
#include "core/frame_clock.h"
#include "core/lumiscriber.h"
#include "core/render_target_texture.h"
#include "draw/d3d_buffers.h"
#include "draw/draw_layer.h"
#include "draw/tex_mgr.h"
#include "legacy/swap_chain_legacy.h"
#include "particle/particle_emitter_mgr.h"
#include "platform/dxerr/dxerr.h"
#include "platform/tarnel/tarnel.h"
#include "platform/win32/time.h"

void CLumiscriber::BeginScene() {
    WaitForLoadsWhenAsked();
    // Every call is a frame of its own here: the clock moves whatever the host called before.
    EndFrameClock();
    AdvanceFrameClock(TimeGet_S());
    if (device_ != nullptr) {
        const HRESULT hr = device_->TestCooperativeLevel();
        if (hr == D3DERR_DRIVERINTERNALERROR) {
            WriteLog(u"BeginScene - Driver Internal Error.");
        } else if (hr == D3DERR_DEVICELOST) {
            if (!deviceLost_) {
                WriteLog(u"BeginScene - Device Lost.");
                EnterLostState();
            }
        } else if (hr == D3DERR_DEVICENOTRESET || (hr == D3D_OK && deviceLost_)) {
            // A device that answers OK while marked lost is one whose reset failed for a reason
            // of ours; trying again is the only way out of the lost state.
            ResetDevice();
        }
    }
    if (frameCommands_) frameCommands_->Reset();
    if (!inFrame_) OnFrameBegin();
}

bool CLumiscriber::EndScene(bool present) {
    bool drawn = true;
    const std::uint32_t queued = drawSequence_;
    if (!deviceLost_ && device_ != nullptr && layer_) {
        std::uint32_t vertexNeed = 0;
        std::uint32_t indexNeed = 0;
        layer_->AddDrawStats(&vertexNeed, &indexNeed);
        drawFailure_.Begin();
        drawn = GrowDynamicBuffers(vertexNeed, indexNeed);
        commandShare_ = queued != 0 ? 1.0f / static_cast<float>(queued) : 0.0f;
        if (drawn) {
            drawn = DrawFrame(present);
        } else {
            drawFailure_.EndFrame();
        }
    }
    drawSequence_ = 0;
    if (layer_) layer_->Reset();
    // The frame that may have drawn released emitters' beams is done with them.
    if (emitterMgr_) emitterMgr_->ReapParkedEmitter();
    if (texMgr_) {
        texMgr_->ReleaseFrameHolds();
        texMgr_->Update();
    }
    UpdateFrameStats();
    return drawn;
}

bool CLumiscriber::DrawFrame(bool present) {
    if (texMgr_) texMgr_->RefreshHeldTextures();
    batchCount_ = 0;
    // After a switch the device refused, the frame's target is bound again first; until it
    // is, the frame draws nothing, rather than into another target.
    if (frameTargetBound_ || RestoreFrameTarget()) DrawLayerInScene(layer_.get());
    stats_.Batches = static_cast<std::int32_t>(batchCount_);
    const bool drawnWhole = !drawFailure_.HasFailed();
    // A frame not drawn whole is not shown: the window keeps its last one. A loss shows at the
    // next BeginScene, which tests the device.
    if (drawnWhole && present) device_->Present(nullptr, nullptr, nullptr, nullptr);
    drawFailure_.EndFrame();
    return drawnWhole;
}

void CLumiscriber::OnFrameBegin() {
    SleepWhenIdle();
    if (texMgr_) texMgr_->OnFrameBegin();
    inFrame_ = true;
    stats_.DrawCalls = 0;
    stats_.FrameCleared = 0;
}

void CLumiscriber::OnFrameEnd() { inFrame_ = false; }

std::uint32_t CLumiscriber::GetFrameSubmissions() { return drawSequence_; }

std::int32_t CLumiscriber::GetTexturesInUse() { return texMgr_ ? texMgr_->InUseCount() : 0; }

void CLumiscriber::OnLostDevice() {}

void CLumiscriber::ResetDevice() {
    if (!deviceLost_) WriteLog(u"BeginScene - DeviceNoReset.");
    ReleaseForReset();
    if (!ResetWithPresentParameters()) return;
    // Not lost from here on: restoring draws (the render targets are cleared off-screen).
    deviceLost_ = false;
    FinishReset([this] { RestoreAfterReset(); }, [this] { ReleaseForReset(); });
}

void CLumiscriber::ReleaseForReset() {
    // A texture's video copy, a surface or a swap chain the device still holds as its target
    // would keep Reset from succeeding: the device's own surfaces go back first.
    GiveBackSavedSurfaces();
    if (texMgr_) texMgr_->OnLostDevice();
    if (vertexBuffer_) vertexBuffer_->Release();
    if (indexBuffer_) indexBuffer_->Release();
    ReleaseCursorSurface();
    for (CD3DSwapChain* swapChain : swapChains_) swapChain->ReleaseChain();
    for (CD3DRenderTarget* target : renderTargets_) target->DetachTexture();
}

void CLumiscriber::RestoreAfterReset() {
    SetDefaultRenderStates();
    // What a reset leaves in the back buffer and depth surface is undefined: cleared as after
    // construction.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // One that cannot be made now is made again when it is next attached or presented.
    for (CD3DSwapChain* swapChain : swapChains_) {
        const HRESULT hr = swapChain->Create();
        if (FAILED(hr))
            WriteLog(u"CLumiscriber::CreateAdditionalSwapChain() error. desc=[%s]", DXGetErrorDescriptionW(hr));
    }
    // The attached swap chain stays attached: when its back buffer cannot be had, frames draw
    // nothing until it can.
    const HRESULT bound = BindFrameTarget();
    if (FAILED(bound)) WriteLog(u"Error Swap Chain : %s", DXGetErrorDescriptionW(bound));
    // The host's targets stay valid: each gets a new texture of its size, cleared. One that
    // cannot have it now (video memory short) gets it at the next DrawTex2Tex into it.
    for (CD3DRenderTarget* target : renderTargets_) {
        if (MakeTargetTexture(target, target->GetWidth(), target->GetHeight()))
            ClearNewTargetTexture(target, u"ResetDevice");
    }
    if (texMgr_) texMgr_->RestoreVideoTextures();
}
