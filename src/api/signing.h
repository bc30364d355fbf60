// Signing through the UTF-8 interface: a kelvarion_signer checked and
// turned into the request the stamping module signs with.
#pragma once

#include "document/signing_request.h"
#include "kelvarion_seal.h"

namespace kelvarion::api {

// Checks every field (sizes, UTF-8, one key source, ranges) and builds the
// request; throws a Failure naming the first bad one ("signer.pkcs12: ...").
// The secret is borrowed: the request points at the caller's bytes.
document::SigningRequest describeSigner(const kelvarion_signer* signer, const char* name);

}  // namespace kelvarion::api
