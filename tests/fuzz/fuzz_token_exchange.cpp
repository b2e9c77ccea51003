// The sign-in hand-off's token exchange reply: the body the service answers
// the posted token with, read for the account's key.

#include "FuzzTarget.h"

#include "cloud/TokenExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const TokenExchange::Outcome outcome = TokenExchange::parseReply(Fuzz::bytes(data, size));
    Fuzz::require(outcome.apiKey.has_value() != !outcome.failure.isEmpty(), "a reply both accepted and refused");
    if (outcome.apiKey) {
        Fuzz::require(TokenExchange::isAcceptableApiKey(*outcome.apiKey), "an unacceptable key was accepted");
    } else {
        Fuzz::require(outcome.failure.startsWith(QLatin1String("reply:")), "a refused reply without a cause");
    }
    return 0;
}
