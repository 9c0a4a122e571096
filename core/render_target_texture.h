#pragma once
// CD3DRenderTarget: a render target over a Direct3D render-target texture. The owning
// texture attaches its video copy whenever it (re)creates it and detaches it on loss; the
// target draws into level 0 and makes a depth-stencil surface of the same size on first
// demand.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/render_target.h"
#include "platform/d3d9/d3d9.h"

class CLumiscriber;

// Before `target` becomes the device's render target: Direct3D leaves a draw undefined when
// it samples the texture it draws into, and the untextured processors keep stage 0 as they
// find it, so the texture whose level `target` is leaves stage 0. Anything else bound there
// stays.
void UnbindTargetTexture(IDirect3DDevice9* device, IDirect3DSurface9* target);

class CD3DRenderTarget : public CRenderTarget {
public:
    // Bound to the renderer; no texture yet.
    explicit CD3DRenderTarget(CLumiscriber* renderer);
    // Bound to another host (tests); `host` must outlive the target.
    explicit CD3DRenderTarget(CRenderTargetHost* host);
    // Releases the texture and both surfaces.
    ~CD3DRenderTarget() override;

    static void* operator new(std::size_t size) { return PooledAlloc<CD3DRenderTarget>(size); }
    static void operator delete(void* block) noexcept { PooledFree<CD3DRenderTarget>(block); }

    // Saves the attached texture through D3DX: false for a null or empty path, a path without
    // '.', no texture, or a failed save. The text after the last '.' picks the format,
    // without case: jpg, png, tga, dds; anything else BMP. Nothing is logged.
    bool SaveToFile(const WCHAR* path) override;
    bool SaveToFileEx(const WCHAR* path, std::int32_t ignored) override;
    // "D3DSURFACE": the colour surface, null without one; when the texture refused its level 0,
    // it is asked for again first, and without a texture the texture source is asked for one.
    // "D3DZBUFFER": the depth-stencil surface, made first when missing. Other names leave
    // `out` untouched. Borrowed pointers (no reference).
    void GetAttribute(const char* name, void** out) override;
    // As a target's, but without a texture (video memory was short for it) and with nothing
    // queued for it: nothing, since there is nothing to clear; draws queued into it make it again.
    void Render(bool present) override;
    // Device lost: colour and depth surfaces go, the texture stays.
    virtual void ReleaseSurfaces();

    // Binds a texture (a reference is added) and takes its level 0; whatever was bound is
    // released first. Null only releases. A level 0 the texture refuses leaves the target
    // without a colour surface until "D3DSURFACE" gets it.
    void AttachTexture(IDirect3DTexture9* texture);
    // Releases texture, colour surface and depth surface.
    void DetachTexture();
    // What makes the texture again while the target has none, asked when "D3DSURFACE" is: the
    // texture that owns the target, whose video copy video memory may have been short for.
    void SetTextureSource(std::function<void()> source) { textureSource_ = std::move(source); }
    // Makes the depth-stencil surface when there is a colour surface and no depth surface:
    // the colour surface's size, the renderer's depth format and multisampling, discard on.
    // False when it cannot be made.
    bool CreateDepthSurface();

    IDirect3DTexture9* GetTexture() const { return texture_; }

private:
    CD3DRenderTarget(std::unique_ptr<CRenderTargetHost> host);
    void ReleaseAll();
    // Level 0 of the texture as the colour surface; notes whether the texture refused it.
    void TakeColourSurface();
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* colorSurface_ = nullptr;
    IDirect3DSurface9* depthSurface_ = nullptr;
    // The texture refused its level 0 (not released on loss): the next "D3DSURFACE" asks again.
    bool colourRefused_ = false;
    std::function<void()> textureSource_;
    std::unique_ptr<CRenderTargetHost> ownedHost_;  // the binding to a renderer, when made with one
};
