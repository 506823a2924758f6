/*
 * Lets drawing code run its effect stages with nothing applied. The stage calls report success,
 * and apart from the transform they write nothing, so the values the caller passed in stay in
 * force. The calls that would treat the stack as one runnable effect answer E_NOTIMPL.
 */
#pragma once
// An effect stack without effects for drawing tests: the identity transform, and every
// other stage leaves what the engine set up; tests override the stages they fix.
#include "idl/EffectStack.h"
#include "platform/com/ComObject.h"
#include "platform/d3dmath/D3DX9Math.h"

class PassThroughEffectStack : public ComObject<IEffectStack> {
public:
    HRESULT Clone(IEffect**) override { return E_NOTIMPL; }
    HRESULT SetTarget(IControlElement*) override { return E_NOTIMPL; }
    HRESULT ReleaseTarget() override { return E_NOTIMPL; }
    HRESULT DescribeParameters(IUnknown*) override { return E_NOTIMPL; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return E_NOTIMPL; }
    HRESULT Start(LONG) override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    HRESULT IsRunning(LONG*) override { return E_NOTIMPL; }
    HRESULT SuppressCascade() override { return S_OK; }
    // The transform is the one output written here: the caller's matrix is overwritten whole, so
    // it must have room for the 16 floats of a D3DXMATRIX.
    HRESULT ApplyTransform(float* matrix) override
    {
        D3DXMatrixIdentity(reinterpret_cast<D3DXMATRIX*>(matrix));
        return S_OK;
    }
    // S_OK here comes with untouched outputs, so a caller must fill in its defaults before asking.
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG) override { return S_OK; }
    HRESULT ClearEffects() override { return S_OK; }
    // The effect is accepted but dropped; no reference to it is taken.
    HRESULT AddEffect(IEffect*) override { return S_OK; }
};
