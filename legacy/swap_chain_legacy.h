#pragma once
// CD3DSwapChain of the legacy build: an additional swap chain the renderer made
// (CreateAdditionalSwapChain), the host's ISwapChain. It keeps what its Direct3D swap chain is
// made from (device, size, format, vsync), so that it can be made again after a device reset,
// and again later when that failed; it has no window and no depth surface of its own. The
// renderer owns it (and the device it names); the host never deletes it.
#include <cstdint>

#include "core/build_variant.h"
#include "core/renderer_interface.h"
#include "platform/d3d9/d3d9.h"

#if !LUMI_LEGACY
#error "this swap chain belongs to the legacy build (the current one is core/swap_chain.h)"
#endif

class CD3DSwapChain : public ISwapChain {
public:
    // Holds no Direct3D swap chain until Create.
    CD3DSwapChain(IDirect3DDevice9* device, std::uint16_t width, std::uint16_t height, D3DFORMAT backBufferFormat,
                  bool vsync)
        : device_(device), width_(width), height_(height), format_(backBufferFormat), vsync_(vsync) {}
    // Releases the Direct3D swap chain.
    ~CD3DSwapChain() override;
    CD3DSwapChain(const CD3DSwapChain&) = delete;
    CD3DSwapChain& operator=(const CD3DSwapChain&) = delete;

    std::uint16_t GetWidth() override { return width_; }
    std::uint16_t GetHeight() override { return height_; }
    // IDirect3DSwapChain9::Present(source, destination, window, null, 0). Without a Direct3D
    // swap chain (a reset could not make it), it is made again (Create) and nothing is
    // presented, the new one holding nothing drawn: D3DERR_INVALIDCALL, and the window keeps
    // what it shows; the next frame drawn into it presents.
    HRESULT Present(const RECT* source, const RECT* destination, HWND window) override;
    // Does nothing: the host decides when a swap chain is drawn (AttachSwapChain).
    void SetEnabled(bool) override {}

    // Makes the Direct3D swap chain (again, releasing the one held): this size, the back
    // buffer's format, copy swap effect, windowed, interval ONE with vsync else IMMEDIATE.
    // The device's result; on failure the swap chain holds none.
    HRESULT Create();
    void ReleaseChain();
    IDirect3DSwapChain9* GetChain() const { return chain_; }

private:
    IDirect3DSwapChain9* chain_ = nullptr;
    IDirect3DDevice9* device_;  // the renderer's; outlives its swap chains
    std::uint16_t width_;
    std::uint16_t height_;
    D3DFORMAT format_;
    bool vsync_;
};
