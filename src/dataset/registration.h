// Registration numbers as they are printed on seals, with their check
// characters: the unified social credit code (GB 32100-2015), the
// organisation code inside it (GB 11714-1997), the older 15-character
// taxpayer number, and the 13-digit number a seal is registered under.
// The numbers are plausible, not issued: nothing checks them against a
// register.
#pragma once

#include <string>
#include <string_view>

#include "realism/random.h"

namespace kelvarion::dataset {

// The 31 characters of the credit code, in the order of their values.
inline constexpr std::string_view kCreditCodeCharacters = "0123456789ABCDEFGHJKLMNPQRTUWXY";

// The organisation code's check character of its first eight characters
// (digits and capital letters, A = 10 ... Z = 35): '0' to '9' or 'X'.
// 0 for a body that is not eight such characters.
char organisationCodeCheck(std::string_view body);

// The credit code's check character of its first seventeen characters
// (from kCreditCodeCharacters); 0 for a body that is not seventeen such.
char creditCodeCheck(std::string_view body);

// An eighteen-character code whose check character and organisation code
// check both hold.
bool isCreditCode(std::string_view code);

// Who registered the owner of a code: its first two characters.
enum class Registrar {
    Enterprise,    // 91: registered with market regulation as a company
    Individual,    // 92: an individual business
    Cooperative,   // 93: a farmers' cooperative
    Government,    // 11: an organ of the state
    Institution,   // 12: a public institution (school, hospital)
    Association,   // 51: a social organisation
    Foundation,    // 53
    LawFirm,       // 31: registered with the judicial administration
};

// A credit code for an owner in the division (six digits).
std::string makeCreditCode(realism::Random& random, Registrar registrar, std::string_view division);

// The taxpayer number printed on invoice seals: mostly the credit code
// itself, sometimes the older fifteen characters (division and
// organisation code).
std::string makeTaxNumber(realism::Random& random, Registrar registrar, std::string_view division);

// The thirteen digits a seal is registered under: the division and a
// serial number.
std::string makeSealNumber(realism::Random& random, std::string_view division);

}  // namespace kelvarion::dataset
