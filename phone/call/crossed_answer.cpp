/*
 * Puts its own listener ahead of liblinphone's on the SIP provider, which it finds by reading the
 * core's abstraction layer through a struct that mirrors its memory. Install makes all its checks
 * before it changes the provider. Afterwards responses pass through OnResponse, which ignores them
 * until Expect has stored a Call-ID, then ACKs a matching 2xx and runs the owner's callback. The
 * watch has to be destroyed while the provider still exists, because its destructor unregisters
 * there.
 */
#include "call/crossed_answer.h"

#include <belle-sip/belle-sip.h>
#include <linphone/core.h>

#include <cstring>

// Exported by liblinphone 5.1 for its testers (declared in its tester_utils.h): the core's SIP
// abstraction layer, LinphonePrivate::Sal.
extern "C" void* linphone_core_get_sal(const LinphoneCore* core);

namespace {

// The leading members of LinphonePrivate::Sal in liblinphone 5.1.65 (src/sal/sal.h; the class has
// no virtual members): the media factory, 38 callbacks, the list of operations waiting for
// credentials, then the SIP stack, its provider, the User-Agent header and liblinphone's listener.
struct SalHead {
    // Only the offsets matter: each member down to listener must keep its size and place, or the
    // pointers read through this struct are garbage.
    void* factory;
    void* callbacks[38];
    void* pendingAuths[3];  // std::list: two links and a size
    belle_sip_stack_t* stack;
    belle_sip_provider_t* provider;
    void* userAgentHeader;
    belle_sip_listener_t* listener;
};

constexpr const char* kKnownEngineVersion = "5.1.65";

}  // namespace

struct CrossedAnswerWatch::Stack {
    belle_sip_provider_t* provider = nullptr;
    belle_sip_listener_t* ours = nullptr;
};

std::unique_ptr<CrossedAnswerWatch> CrossedAnswerWatch::Install(const std::shared_ptr<linphone::Core>& core,
                                                               Answered onAnswered)
{
    // The match is exact, so 5.1.64 or 5.1.66 also gives null: the mirrored layout is known for
    // this one version.
    if (!core || std::strcmp(linphone_core_get_version(), kKnownEngineVersion) != 0) return nullptr;
    auto* c = static_cast<LinphoneCore*>(linphone::Object::sharedPtrToCPtr(core));
    const auto* sal = static_cast<const SalHead*>(c ? linphone_core_get_sal(c) : nullptr);
    // A second guard on the layout: the stack and provider must prove to be belle-sip objects of
    // the expected types. Returning here leaves the provider as it was.
    if (!sal || !BELLE_SIP_OBJECT_IS_INSTANCE_OF(sal->stack, belle_sip_stack_t) ||
        !BELLE_SIP_OBJECT_IS_INSTANCE_OF(sal->provider, belle_sip_provider_t) || !sal->listener)
        return nullptr;
    auto stack = std::make_unique<Stack>();
    stack->provider = sal->provider;
    std::unique_ptr<CrossedAnswerWatch> watch(new CrossedAnswerWatch(std::move(stack), std::move(onAnswered)));
    // Zeroed, so events other than responses have no handler in this listener.
    belle_sip_listener_callbacks_t callbacks{};
    callbacks.process_response_event = &CrossedAnswerWatch::OnResponse;
    // The watch's address becomes the listener's user data and comes back as self in OnResponse.
    // It stays valid when the unique_ptr is returned, since the object itself does not move.
    watch->stack_->ours = belle_sip_listener_create_from_callbacks(&callbacks, watch.get());
    // Listeners are told in the order they were added: ours goes ahead of liblinphone's.
    belle_sip_provider_remove_sip_listener(sal->provider, sal->listener);
    belle_sip_provider_add_sip_listener(sal->provider, watch->stack_->ours);
    belle_sip_provider_add_sip_listener(sal->provider, sal->listener);
    return watch;
}

CrossedAnswerWatch::CrossedAnswerWatch(std::unique_ptr<Stack> stack, Answered onAnswered)
    : stack_(std::move(stack)), onAnswered_(std::move(onAnswered))
{
}

CrossedAnswerWatch::~CrossedAnswerWatch()
{
    if (!stack_->ours) return;
    // Taken off the provider before the reference is dropped, so no later response reaches a
    // destroyed watch.
    belle_sip_provider_remove_sip_listener(stack_->provider, stack_->ours);
    belle_sip_object_unref(stack_->ours);
}

void CrossedAnswerWatch::OnResponse(void* self, const belle_sip_response_event_t* event)
{
    auto* watch = static_cast<CrossedAnswerWatch*>(self);
    if (watch->cancelledCallId_.empty()) return;
    belle_sip_response_t* response = belle_sip_response_event_get_response(event);
    const int code = belle_sip_response_get_status_code(response);
    belle_sip_client_transaction_t* transaction = belle_sip_response_event_get_client_transaction(event);
    belle_sip_dialog_t* dialog = belle_sip_response_event_get_dialog(event);
    // Provisional answers and failures, such as the 487 that ends a cancelled INVITE, stop here.
    if (code < 200 || code >= 300 || !transaction || !dialog ||
        belle_sip_dialog_get_state(dialog) != BELLE_SIP_DIALOG_CONFIRMED)
        return;
    // The method is read from the request that was sent. A 200 to the CANCEL carries the same
    // Call-ID, and the method is what tells it from the INVITE's 200.
    belle_sip_request_t* request = belle_sip_transaction_get_request(BELLE_SIP_TRANSACTION(transaction));
    auto* callId = belle_sip_message_get_header_by_type(response, belle_sip_header_call_id_t);
    auto* cseq = belle_sip_message_get_header_by_type(request, belle_sip_header_cseq_t);
    if (std::strcmp(belle_sip_request_get_method(request), "INVITE") != 0 || !callId || !cseq ||
        watch->cancelledCallId_ != belle_sip_header_call_id_get_call_id(callId))
        return;
    // The ACK of a 2xx must carry the sequence number of its INVITE, hence the CSeq from the
    // request.
    if (belle_sip_request_t* ack = belle_sip_dialog_create_ack(dialog, belle_sip_header_cseq_get_seq_number(cseq)))
        belle_sip_dialog_send_ack(dialog, ack);
    // The stored Call-ID is not cleared here: a further matching 2xx is handled the same way until
    // Expect replaces it.
    if (watch->onAnswered_) watch->onAnswered_();
}
