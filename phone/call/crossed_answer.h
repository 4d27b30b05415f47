#pragma once
// A CANCEL crossed by the far end's 200 OK (RFC 3261 9.1, 13.2.2.4): the 2xx must be ACKed and the
// dialog it made ended with one BYE. liblinphone 5.1 sends that BYE without the ACK, and its SIP
// stack then sends a second BYE of its own ("Your listener did not ACK'd the 200Ok"). This watches
// the SIP stack's responses ahead of liblinphone and ACKs a 2xx that answers the INVITE the phone
// cancelled, so liblinphone's BYE is the only one; it tells the owner that the far end answered.
#include <functional>
#include <memory>
#include <string>

#include <linphone++/linphone.hh>

class CrossedAnswerWatch {
public:
    using Answered = std::function<void()>;
    // Nothing when the engine is not a version whose inner layout this knows: the engine's own
    // behaviour then stays.
    static std::unique_ptr<CrossedAnswerWatch> Install(const std::shared_ptr<linphone::Core>& core, Answered onAnswered);
    ~CrossedAnswerWatch();
    CrossedAnswerWatch(const CrossedAnswerWatch&) = delete;
    CrossedAnswerWatch& operator=(const CrossedAnswerWatch&) = delete;

    // The phone cancelled the INVITE of this Call-ID; empty: none.
    void Expect(std::string callId) { cancelledCallId_ = std::move(callId); }

private:
    struct Stack;
    CrossedAnswerWatch(std::unique_ptr<Stack> stack, Answered onAnswered);
    static void OnResponse(void* self, const struct belle_sip_response_event* event);

    std::unique_ptr<Stack> stack_;
    Answered onAnswered_;
    std::string cancelledCallId_;
};
