#pragma once
// The read-only stream face over a received HTTP body, with what the answer said about
// it. Read, Seek and Stat (size only) work as on any memory stream; every writing
// operation, CopyTo and Clone give E_NOTIMPL.
#include "platform/com/MemoryStream.h"

#include <string>
#include <vector>

class HttpStream final : public MemoryStream {
public:
    struct Answer {
        LONG statusCode = 0;
        std::wstring contentType;
        // -1 when the server sent none; the received count once a body was read.
        LONG contentLength = -1;
        // The last redirect target; empty when there was none.
        std::wstring redirectUrl;
    };

    HttpStream(std::vector<BYTE> body, Answer answer);

    const Answer& GetAnswer() const { return answer_; }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Clone(IStream** clone) override;

private:
    Answer answer_;
};
