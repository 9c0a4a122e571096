#include "legacy/swap_chain_legacy.h"

#include "core/com_release.h"

CD3DSwapChain::~CD3DSwapChain() { ReleaseChain(); }

HRESULT CD3DSwapChain::Present(const RECT* source, const RECT* destination, HWND window) {
    if (chain_ == nullptr) {
        // Presenting a swap chain made just now would show the window nothing the host drew.
        Create();
        return D3DERR_INVALIDCALL;
    }
    return chain_->Present(source, destination, window, nullptr, 0);
}

HRESULT CD3DSwapChain::Create() {
    ReleaseChain();
    if (device_ == nullptr) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width_;
    pp.BackBufferHeight = height_;
    pp.BackBufferFormat = format_;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    pp.PresentationInterval = vsync_ ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    const HRESULT hr = device_->CreateAdditionalSwapChain(&pp, &chain_);
    if (FAILED(hr)) chain_ = nullptr;
    return hr;
}

void CD3DSwapChain::ReleaseChain() { ReleaseAndClear(chain_); }
