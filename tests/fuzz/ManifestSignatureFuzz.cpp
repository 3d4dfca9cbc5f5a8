// Feeds arbitrary bytes to the signature-file reader and the base64 decoder
// and checks what they accept: a signature file read is in its canonical
// shape once written again, its signed head is the start of the input, and
// base64 that decodes encodes back to the same text. The bytes are also
// checked as a signature file over a manifest, and a file made from what
// was read, signed with a fixed key, must pass that check.

#include "net/Base64.h"
#include "net/Ed25519.h"
#include "signing/ManifestSignature.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// A fixed key (the first key of the Ed25519 test vectors), so that runs
// are reproducible.
const Ed25519PrivateKey& fixedKey() {
    static const Ed25519PrivateKey key = [] {
        std::string der("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16);
        der += std::string("\x9d\x61\xb1\x9d\xef\xfd\x5a\x60\xba\x84\x4a\xf4\x92\xec\x2c\xc4"
                           "\x44\x49\xc5\x69\x7b\x32\x69\x19\x70\x3b\xac\x03\x1c\xae\x7f\x60",
                           32);
        Ed25519PrivateKey made;
        check(made.fromPem("-----BEGIN PRIVATE KEY-----\n" + base64Encode(der) +
                           "\n-----END PRIVATE KEY-----\n"));
        return made;
    }();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    ManifestSignature read;
    const bool ok = readManifestSignature(bytes, read);
    if (ok) {
        check(bytes.size() <= signatureFileLimit);
        check(read.serial >= 0 && (!read.hasExpiry || read.expires >= 0));
        check(read.signature.size() == Ed25519PublicKey::signatureSize);
        check(bytes.compare(0, read.signedHead.size(), read.signedHead) == 0);
        check(!read.signedHead.empty() && read.signedHead.back() == '\n');
        // Written again in the canonical shape, it reads as the same values.
        std::string canonical = "serial " + std::to_string(read.serial) + "\n";
        if (read.hasExpiry)
            canonical += "expires " + std::to_string(read.expires) + "\n";
        canonical += "signature " + base64Encode(read.signature) + "\n";
        ManifestSignature again;
        check(readManifestSignature(canonical, again));
        check(again.serial == read.serial && again.hasExpiry == read.hasExpiry &&
              again.expires == read.expires && again.signature == read.signature);
    } else {
        check(read.serial == 0 && read.signature.empty() && read.signedHead.empty());
    }

    std::string decoded;
    if (base64Decode(bytes, decoded))
        check(base64Encode(decoded) == bytes);
    else
        check(decoded.empty());
    Ed25519PublicKey key;
    if (key.fromBase64(bytes))
        check(key.raw().size() == Ed25519PublicKey::rawSize && key.base64() == bytes);

    // The input as a signature file followed by its manifest.
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    const std::string text = bytes.substr(0, split), manifest = bytes.substr(split);
    const Ed25519PublicKey verifier = fixedKey().publicKey();
    ManifestSignature parsed;
    const SignatureProblem problem = checkManifestSignature(text, manifest, verifier, 0, 0, &parsed);
    check(problem != SignatureProblem::malformedKey && problem != SignatureProblem::missing);
    if (problem == SignatureProblem::none || problem == SignatureProblem::expired)
        check(readManifestSignature(text, parsed));
    if (ok) {
        const int64_t expires = read.expires;
        std::string made;
        check(
            makeManifestSignature(fixedKey(), read.serial, read.hasExpiry ? &expires : nullptr, bytes, made));
        check(checkManifestSignature(made, bytes + "x", verifier, 0, 0) == SignatureProblem::badSignature);
        if (read.hasExpiry && read.expires == 0) {
            check(checkManifestSignature(made, bytes, verifier, 0, 0) == SignatureProblem::expired);
        } else {
            const int64_t now = read.hasExpiry ? read.expires - 1 : 0;
            check(checkManifestSignature(made, bytes, verifier, read.serial, now) == SignatureProblem::none);
            if (read.serial < INT64_MAX)
                check(checkManifestSignature(made, bytes, verifier, read.serial + 1, now) ==
                      SignatureProblem::olderSerial);
        }
    }
    return 0;
}
