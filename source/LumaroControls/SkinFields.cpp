/*
 * Gives the skin fields value semantics over text in task memory: constructors and copies take
 * their own text from CopyTaskText, and assignment and destruction free it with CoTaskMemFree. An
 * effect object is a counted reference, released when its field is assigned or destroyed.
 */
#include "LumaroControls/SkinFields.h"

#include "platform/com/TaskMem.h"

SkinHandle::SkinHandle() : NamedHandle{CopyTaskText(L""), nullptr}
{}

SkinHandle::SkinHandle(const SkinHandle& other) : NamedHandle{CopyTaskText(other.name), nullptr}
{}

SkinHandle& SkinHandle::operator=(const SkinHandle& other)
{
    if (this != &other) {
        // Copied before the old name is freed, so the field goes straight from one owned text to
        // the next.
        wchar_t* copy = CopyTaskText(other.name);
        CoTaskMemFree(name);
        name = copy;
        // Dropped without a release: this type frees its name alone.
        handle = nullptr;
    }
    return *this;
}

SkinHandle::~SkinHandle()
{
    CoTaskMemFree(name);
}

SkinEffect::SkinEffect() : EffectReference{CopyTaskText(L""), nullptr, 1}
{}

SkinEffect::SkinEffect(const SkinEffect& other) : EffectReference{CopyTaskText(other.effectText), nullptr, other.state}
{}

SkinEffect& SkinEffect::operator=(const SkinEffect& other)
{
    if (this != &other) {
        wchar_t* copy = CopyTaskText(other.effectText);
        CoTaskMemFree(effectText);
        effectText = copy;
        if (effect)
            effect->Release();
        effect = nullptr;
        state = other.state;
    }
    return *this;
}

SkinEffect::~SkinEffect()
{
    CoTaskMemFree(effectText);
    if (effect)
        effect->Release();
}

void SkinEffect::Start()
{
    if (effect)
        effect->Start(-1);
}

void SkinEffect::Stop()
{
    if (effect)
        effect->Stop();
}

bool SkinEffect::IsRunning() const
{
    LONG running = 0;
    // A failed query counts as not running.
    return effect && SUCCEEDED(effect->IsRunning(&running)) && running;
}

float SkinEffect::ApplyScroll(float from, float to) const
{
    // Preset because the call's result is ignored: if the effect writes nothing, the answer is to.
    float value = to;
    if (effect)
        effect->ApplyScroll(from, to, &value);
    return value;
}
