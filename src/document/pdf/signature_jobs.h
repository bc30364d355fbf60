// The stamping module's jobs for signatures besides signing itself:
// completing a prepared signature (two-step signing) and verifying a
// document's signatures (pdf_sign.cpp). Their status and message say how
// they ended; nothing is thrown.
#pragma once

#include "document/signing_request.h"

namespace kelvarion::document {

void completeSignature(CompletionJob& job) noexcept;
void verifySignatures(VerificationJob& job) noexcept;

}  // namespace kelvarion::document
