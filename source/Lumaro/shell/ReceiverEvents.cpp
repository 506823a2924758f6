/*
 * Receives the remote receiver's button events over COM and passes the raw code to a handler.
 * Translation to an Xcard button is a separate step through XcardButtonOfReceiverCode, which the
 * sink does not call itself.
 */
#include "Lumaro/shell/ReceiverEvents.h"

#include "platform/com/Variant.h"

namespace {

struct CodeButton {
    int32_t code;
    int32_t button;
};

constexpr CodeButton kButtons[] = {
    {13, 33},  {17, 34},  {21, 36},  {25, 26},  {33, 37},  {37, 25},  {141, 1},  {142, 2},  {143, 5},  {145, 3},
    {146, 7},  {147, 6},  {148, 8},  {149, 9},  {150, 10}, {151, 11}, {152, 12}, {153, 13}, {154, 14}, {155, 15},
    {156, 16}, {157, 17}, {158, 18}, {159, 19}, {160, 20}, {161, 21}, {162, 22}, {163, 27}, {164, 28}, {165, 32},
    {166, 23}, {167, 30}, {168, 31}, {169, 35}, {171, 24}, {172, 29}, {190, 4},
};

}

int32_t XcardButtonOfReceiverCode(int32_t code)
{
    for (const CodeButton& entry : kButtons) {
        if (entry.code == code)
            return entry.button;
    }
    // No entry maps to 0, so the result is unambiguous.
    return 0;
}

HRESULT XcardRemoteEventSink::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT XcardRemoteEventSink::Invoke(DISPID dispId, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                     UINT*)
{
    if (dispId != 1)
        return DISP_E_MEMBERNOTFOUND;
    if (parameters == nullptr || parameters->cArgs != 1)
        return DISP_E_BADPARAMCOUNT;
    // The conversion writes to a local variant, initialised first because VariantChangeType clears
    // its destination. The handler then runs before Invoke returns.
    VARIANT code;
    VariantInit(&code);
    if (FAILED(VariantChangeType(&code, &parameters->rgvarg[0], 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
    onButton_(code.lVal);
    return S_OK;
}
