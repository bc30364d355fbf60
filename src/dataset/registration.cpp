/*
 * Makes and checks the registration numbers of seal owners. An 18-character credit code is built
 * from the inside out: two prefix characters, six of the division, a nine-character organisation
 * code ending in its own check character, and a last check character over the 17 before it.
 * isCreditCode works out both check characters again with the functions that made them.
 */
#include "dataset/registration.h"

#include <array>

namespace kelvarion::dataset {
namespace {

int organisationValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// A character's value is its position in kCreditCodeCharacters, so the order of that string is
// part of the checksum.
int creditValue(char c) {
    const std::size_t at = kCreditCodeCharacters.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

char drawCharacter(realism::Random& random, std::string_view from) {
    return from[random.below(static_cast<uint32_t>(from.size()))];
}

// The nine characters of an organisation code, made of characters the credit
// code allows: mostly eight digits, or the "MA" codes given out since 2015.
std::string makeOrganisationCode(realism::Random& random) {
    std::string body;
    if (random.chance(0.4)) {
        body = "MA";
        for (int i = 0; i < 6; ++i) body += drawCharacter(random, kCreditCodeCharacters);
    } else {
        body += drawCharacter(random, "1234567");
        for (int i = 0; i < 7; ++i) body += drawCharacter(random, "0123456789");
    }
    // Both branches give the eight characters the check needs: 2 + 6 or 1 + 7.
    return body + organisationCodeCheck(body);
}

}  // namespace

char organisationCodeCheck(std::string_view body) {
    static constexpr std::array<int, 8> kWeights = {3, 7, 9, 10, 5, 8, 4, 2};
    if (body.size() != 8) return 0;
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const int value = organisationValue(body[i]);
        if (value < 0) return 0;
        sum += value * kWeights[i];
    }
    // For 12345678 the sum is 201, which leaves 3, so the check is 8. A remainder of 1 gives 10,
    // written X, and a remainder of 0 gives 11, written 0.
    const int check = 11 - sum % 11;
    return check == 10 ? 'X' : check == 11 ? '0' : static_cast<char>('0' + check);
}

char creditCodeCheck(std::string_view body) {
    if (body.size() != 17) return 0;
    // The weights are 3^i mod 31.
    int sum = 0;
    int weight = 1;
    for (std::size_t i = 0; i < 17; ++i) {
        const int value = creditValue(body[i]);
        if (value < 0) return 0;
        sum += value * weight;
        weight = weight * 3 % 31;
    }
    // The outer remainder turns 31, which comes up when the sum divides evenly, into 0; the index
    // thus stays within 0 to 30.
    const int check = (31 - sum % 31) % 31;
    return kCreditCodeCharacters[static_cast<std::size_t>(check)];
}

bool isCreditCode(std::string_view code) {
    // The length is tested first because the fixed positions after it rely on it. The prefix and
    // division are covered only by the last check character.
    return code.size() == 18 && creditCodeCheck(code.substr(0, 17)) == code[17] &&
           organisationCodeCheck(code.substr(8, 8)) == code[16];
}

std::string makeCreditCode(realism::Random& random, Registrar registrar, std::string_view division) {
    // Indexed by the value of Registrar, so the entries must stay in the order of its enumerators.
    static constexpr const char* kPrefixes[] = {"91", "92", "93", "11", "12", "51", "53", "31"};
    std::string body = kPrefixes[static_cast<int>(registrar)];
    body += division;
    body += makeOrganisationCode(random);
    // The division must have six characters: only 2 + 6 + 9 makes the 17 without which
    // creditCodeCheck returns 0.
    return body + creditCodeCheck(body);
}

std::string makeTaxNumber(realism::Random& random, Registrar registrar, std::string_view division) {
    const bool older = random.chance(0.2);
    std::string code = makeCreditCode(random, registrar, division);
    // The fifteen characters: the division and the organisation code.
    return older ? std::string(division) + code.substr(8, 9) : code;
}

// Seven random digits follow the division, leading zeros included; there is no check digit.
std::string makeSealNumber(realism::Random& random, std::string_view division) {
    std::string number(division);
    for (int i = 0; i < 7; ++i) number += static_cast<char>('0' + random.below(10));
    return number;
}

}  // namespace kelvarion::dataset
