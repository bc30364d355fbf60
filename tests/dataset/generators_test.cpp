// The names and numbers seals are drawn with.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dataset/owners.h"
#include "dataset/seal_kinds.h"
#include "kelvarion_seal.h"
#include "dataset/registration.h"
#include "dataset/words.h"

namespace kelvarion::dataset {
namespace {

TEST(Registration, CheckCharactersOfPublishedCodes) {
    // A code printed in GB 32100-2015's own example, and organisation codes
    // whose check characters are 'X' and '0'.
    EXPECT_TRUE(isCreditCode("91350100M000100Y43"));
    EXPECT_EQ(creditCodeCheck("91350100M000100Y4"), '3');
    // The organisation code sits inside the credit code: 91, 350100, M000100Y and its check 4,
    // then the overall check 3. Each of the two functions computes its own check.
    EXPECT_EQ(organisationCodeCheck("M000100Y"), '4');
    EXPECT_EQ(organisationCodeCheck("00000006"), 'X');  // 11 - 12 % 11 = 10
    EXPECT_EQ(organisationCodeCheck("00000000"), '0');  // 11 - 0 = 11
    EXPECT_FALSE(isCreditCode("91350100M000100Y44"));   // check character off by one
    EXPECT_FALSE(isCreditCode("91350100M000100Y4I"));   // I is no character of the code
    EXPECT_FALSE(isCreditCode("91350100M000100Y4"));    // short
    // Input that cannot be coded gives the NUL character, which differs from the valid check '0'.
    EXPECT_EQ(creditCodeCheck("9135010OM000100Y4"), 0); // O is not one either
    EXPECT_EQ(organisationCodeCheck("M000100"), 0);
}

TEST(Registration, DrawnNumbersAreWellFormed) {
    realism::Random random(realism::RandomKey::of(1));
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        // Steps through the registrar values 0 to 7 in turn, 250 draws each.
        const auto registrar = static_cast<Registrar>(i % 8);
        const std::string code = makeCreditCode(random, registrar, "440305");
        ASSERT_TRUE(isCreditCode(code)) << code;
        ASSERT_EQ(code.substr(2, 6), "440305");
        seen.insert(code);
        const std::string tax = makeTaxNumber(random, registrar, "110108");
        // Tax numbers come in two forms. The 15-character one is six digits of division, eight
        // characters of organisation code and its check at index 14; the other is a full credit
        // code.
        if (tax.size() == 15) {
            ASSERT_EQ(tax.substr(0, 6), "110108");
            ASSERT_EQ(organisationCodeCheck(tax.substr(6, 8)), tax[14]) << tax;
        } else {
            ASSERT_TRUE(isCreditCode(tax)) << tax;
        }
        const std::string seal = makeSealNumber(random, "310104");
        ASSERT_EQ(seal.size(), 13u);
        ASSERT_EQ(seal.find_first_not_of("0123456789"), std::string::npos);
    }
    // A few repeats are allowed: up to 9 among the 2000 draws.
    EXPECT_GT(seen.size(), 1990u);
}

TEST(Owners, NamesComeFromTheListsAndTheSeed) {
    const WordLists& words = builtInWords();
    ASSERT_GE(words.regions.size(), 50u);
    ASSERT_GE(words.brands.size(), 100u);
    ASSERT_FALSE(words.givenNameCharacters.empty());
    for (const Region& region : words.regions) ASSERT_EQ(region.code.find_first_not_of("0123456789"), std::string::npos);

    // Both generators start from one key, and b repeats each draw of a in the same order, even
    // where its result is dropped. Leaving one out would put b out of step, and the next company
    // names would differ.
    realism::Random a(realism::RandomKey::of(5)), b(realism::RandomKey::of(5));
    std::set<std::string> names;
    for (int i = 0; i < 500; ++i) {
        const Owner company = drawCompany(a, words);
        EXPECT_EQ(company.name, drawCompany(b, words).name);
        EXPECT_EQ(company.division.size(), 6u);
        EXPECT_TRUE(company.name.find("公司") != std::string::npos) << company.name;
        EXPECT_NE(company.english.find("CO., LTD."), std::string::npos);
        names.insert(company.name);
        const Owner office = drawInstitution(a, words);
        EXPECT_EQ(office.name.find('{'), std::string::npos) << office.name;
        drawInstitution(b, words);
        const Owner bank = drawBankBranch(a, words);
        EXPECT_TRUE(bank.name.find("支行") != std::string::npos || bank.name.find("分理处") != std::string::npos);
        drawBankBranch(b, words);
        const std::string person = drawPersonName(a, words);
        // Bytes, not characters: a Chinese character takes three in UTF-8, so 6 asks for at least
        // two.
        EXPECT_GE(person.size(), 6u);
        drawPersonName(b, words);
        const std::string date = drawDate(a);
        EXPECT_EQ(date.substr(0, 2), "20");
        drawDate(b);
    }
    EXPECT_GT(names.size(), 480u);
}

// Every kind draws seals the library's layout check finds nothing wrong
// with: characters apart, texts inside the border and clear of each other.
TEST(SealKinds, DrawnSealsPassTheLayoutCheck) {
    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    for (const SealKind& kind : sealKinds()) {
        for (uint64_t seed = 0; seed < 60; ++seed) {
            // Depends on the seed alone, so a failure can be drawn again from the kind and seed in
            // its message.
            realism::Random random(realism::RandomKey::of(seed).derive(3));
            const DrawnSeal seal = drawSeal(random, builtInWords(), kind.name, 300, context);
            ASSERT_EQ(seal.kind, kind.name);
            const kelvarion_seal description = seal.description();
            kelvarion_findings* findings = nullptr;
            // The status says only that the check ran; what it found is in the count.
            ASSERT_EQ(kelvarion_seal_check(context, &description, &findings), KELVARION_OK);
            // The message is read only when there is a finding, since an empty list has no first
            // entry.
            EXPECT_EQ(findings->count, 0u) << kind.name << " " << seed << ": " << seal.text1 << " | " << seal.text2
                                           << " | " << seal.text3 << ": "
                                           << (findings->count ? findings->findings[0].message : "");
            kelvarion_findings_free(findings);
            // Characters squeezed thin enough could pass the layout check, so their width has a
            // floor as well.
            EXPECT_GE(description.text1CharWidth, 1.5) << kind.name << " " << seed;
        }
    }
    kelvarion_context_free(context);
}

}  // namespace
}  // namespace kelvarion::dataset
