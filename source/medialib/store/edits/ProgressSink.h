#pragma once
// The caller's progress callback of the long store operations (clearing the folder
// library, destroying a large subtree).

class ProgressSink {
public:
    // fraction runs from 0 to 1.
    virtual void OnProgress(float fraction) = 0;

protected:
    ~ProgressSink() = default;
};
