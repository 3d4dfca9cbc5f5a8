// Base64 and Ed25519: the published vectors, the canonical spelling the
// decoder insists on, and keys that must not verify.
#include "net/Base64.h"
#include "net/Ed25519.h"

#include <gtest/gtest.h>

namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The PEM text of a raw 32-byte Ed25519 private key (the fixed PKCS #8
// prefix of that key type, then the key).
std::string pemOf(const std::string& secret) {
    const std::string der = fromHex("302e020100300506032b657004220420") + secret;
    return "-----BEGIN PRIVATE KEY-----\n" + base64Encode(der) + "\n-----END PRIVATE KEY-----\n";
}

} // namespace

TEST(Base64, Rfc4648VectorsAndOnlyTheCanonicalSpellingDecodes) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(base64Encode(std::string(plain)), coded);
        std::string back = "junk";
        EXPECT_TRUE(base64Decode(coded, back)) << coded;
        EXPECT_EQ(back, plain);
    }
    const std::string all = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<char>(i));
        return bytes;
    }();
    std::string back;
    ASSERT_TRUE(base64Decode(base64Encode(all), back));
    EXPECT_EQ(back, all);

    for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v",
                            "Zm_v", "Zm9vYg=a", "=Zg="}) {
        std::string out = "junk";
        EXPECT_FALSE(base64Decode(bad, out)) << bad;
        EXPECT_TRUE(out.empty()) << bad;
    }
}

TEST(Ed25519, Rfc8032VectorsSignAndVerify) {
    struct Vector {
        const char* secret;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.publicKey);
        Ed25519PrivateKey key;
        ASSERT_TRUE(key.fromPem(pemOf(fromHex(v.secret))));
        EXPECT_EQ(key.publicKey().raw(), fromHex(v.publicKey));
        const std::string message = fromHex(v.message);
        std::string signature;
        ASSERT_TRUE(key.sign(message.data(), message.size(), signature));
        EXPECT_EQ(signature, fromHex(v.signature));

        Ed25519PublicKey publicKey;
        ASSERT_TRUE(publicKey.fromBase64(base64Encode(fromHex(v.publicKey))));
        EXPECT_TRUE(publicKey.verify(message.data(), message.size(), signature));
        std::string flipped = signature;
        flipped[10] ^= 0x01;
        EXPECT_FALSE(publicKey.verify(message.data(), message.size(), flipped));
        const std::string other = message + "x";
        EXPECT_FALSE(publicKey.verify(other.data(), other.size(), signature));
        EXPECT_FALSE(publicKey.verify(message.data(), message.size(), signature.substr(0, 63)));
    }
}

TEST(Ed25519, NewKeysSurviveTheirPemAndMalformedKeysAreEmpty) {
    Ed25519PrivateKey key;
    ASSERT_TRUE(key.generate());
    const std::string pem = key.pem();
    EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    Ed25519PrivateKey again;
    ASSERT_TRUE(again.fromPem(pem));
    EXPECT_EQ(again.publicKey().raw(), key.publicKey().raw());
    EXPECT_EQ(key.publicKey().base64().size(), 44u);

    std::string signature;
    ASSERT_TRUE(again.sign("abc", 3, signature));
    EXPECT_TRUE(key.publicKey().verify("abc", 3, signature));
    Ed25519PrivateKey stranger;
    ASSERT_TRUE(stranger.generate());
    EXPECT_FALSE(stranger.publicKey().verify("abc", 3, signature));

    Ed25519PublicKey publicKey;
    for (const std::string& bad :
         {std::string(), std::string("not base64"), base64Encode(std::string(31, 'k')),
          base64Encode(std::string(33, 'k')), " " + key.publicKey().base64()}) {
        EXPECT_FALSE(publicKey.fromBase64(bad)) << bad;
        EXPECT_FALSE(publicKey.valid());
        EXPECT_FALSE(publicKey.verify("abc", 3, signature));
    }
    EXPECT_FALSE(Ed25519PrivateKey().sign("abc", 3, signature));
    EXPECT_TRUE(signature.empty());

    // Only an Ed25519 private key is taken.
    Ed25519PrivateKey wrong;
    EXPECT_FALSE(wrong.fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    EXPECT_FALSE(wrong.fromPem(""));
    const std::string x25519 =
        "-----BEGIN PRIVATE KEY-----\n" +
        base64Encode(fromHex("302e020100300506032b656e04220420") + std::string(32, '\x11')) +
        "\n-----END PRIVATE KEY-----\n";
    EXPECT_FALSE(wrong.fromPem(x25519));
    EXPECT_FALSE(wrong.valid());
}
