/*
 * Makes up random seal owners from the word lists, and person names and dates to go with them. The
 * three functions that return an Owner pick a region first, build the name from it and other drawn
 * words, and take the division code from that same region, so name and code agree. All numbers
 * come from the Random passed in, so the order of the draws decides which number each part gets.
 * The lists drawn from must not be empty, as pick indexes them without a check.
 */
#include "dataset/owners.h"

#include <cstdio>

namespace kelvarion::dataset {
namespace {

// The result is region.code with two digits added, so the code has to bring the first four of the
// six that Owner::division holds.
std::string divisionOf(realism::Random& random, const Region& region) {
    // A district number of the city: 01 to 16, sometimes up to 30.
    const uint32_t district = random.chance(0.8) ? 1 + random.below(16) : 1 + random.below(30);
    // Two digits and the terminating zero: district is never above 30.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02u", district);
    return region.code + digits;
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, since that would match at every
// position.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

Owner drawCompany(realism::Random& random, const WordLists& words) {
    const Region& region = pick(random, words.regions);
    const Word& brand = pick(random, words.brands);
    const Word& trade = pick(random, words.trades);
    const Word& form = pick(random, words.forms);
    const std::string& district = pick(random, words.districts);
    // One of ten name orders: 0 to 2 share the first form and 3 and 4 the second, so these come up
    // in 30 % and 20 % of names, the others in 10 % each. The words above are drawn even where the
    // chosen order leaves them out.
    const uint32_t order = random.below(10);
    Owner owner;
    owner.division = divisionOf(random, region);
    // The English name follows the Chinese one's parts.
    const bool regional = order != 6;
    // Order 6 has no region and order 9 no trade, as in the switch below; the numbers must be kept
    // in step with its cases. The district and the branch ending are not put into English.
    owner.english = (regional ? region.pinyin + " " : std::string()) + brand.english + " " +
                    (order == 9 ? std::string() : trade.english + " ") + form.english;
    std::string shortDistrict = district;
    // 南山区 -> 南山 where a branch is named after it.
    if (shortDistrict.size() > 3 && shortDistrict.compare(shortDistrict.size() - 3, 3, "区") == 0) {
        shortDistrict.resize(shortDistrict.size() - 3);
    }
    switch (order) {
        case 0: case 1: case 2: owner.name = region.name + brand.text + trade.text + form.text; break;
        case 3: case 4: owner.name = region.shortName + brand.text + trade.text + form.text; break;
        case 5: owner.name = brand.text + "（" + region.shortName + "）" + trade.text + form.text; break;
        case 6: owner.name = brand.text + trade.text + form.text; break;
        case 7: owner.name = region.name + brand.text + trade.text + form.text + shortDistrict + "分公司"; break;
        case 8: owner.name = region.name + district + brand.text + trade.text + form.text; break;
        default: owner.name = region.shortName + brand.text + form.text; break;
    }
    return owner;
}

Owner drawInstitution(realism::Random& random, const WordLists& words) {
    const Region& region = pick(random, words.regions);
    const std::string& pattern = pick(random, words.institutions);
    // Each placeholder is replaced by one drawn word wherever it occurs. The draws are made even
    // if the pattern lacks the placeholder.
    std::string name = replaceAll(pattern, "{city}", region.name);
    name = replaceAll(name, "{short}", region.shortName);
    name = replaceAll(name, "{district}", pick(random, words.districts));
    name = replaceAll(name, "{brand}", pick(random, words.brands).text);
    static constexpr const char* kNumbers[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
    name = replaceAll(name, "{n}", kNumbers[random.below(12)]);
    Owner owner;
    owner.name = name;
    owner.division = divisionOf(random, region);
    // The tests look at the pattern, not the finished name, so a drawn brand or district that
    // happens to contain one of these words cannot change the registrar.
    auto has = [&](const char* word) { return pattern.find(word) != std::string::npos; };
    // The first match wins, so a pattern with both 委员会 and 学 counts as Government. One that
    // matches nothing keeps the default, Enterprise.
    if (has("政府") || has("局") || has("法院") || has("街道") || has("委员会")) {
        owner.registrar = Registrar::Government;
    } else if (has("学") || has("医院") || has("幼儿园")) {
        owner.registrar = Registrar::Institution;
    } else if (has("协会")) {
        owner.registrar = Registrar::Association;
    } else if (has("基金会")) {
        owner.registrar = Registrar::Foundation;
    } else if (has("律师")) {
        owner.registrar = Registrar::LawFirm;
    } else if (has("合作社")) {
        owner.registrar = Registrar::Cooperative;
    }
    return owner;
}

Owner drawBankBranch(realism::Random& random, const WordLists& words) {
    const Region& region = pick(random, words.regions);
    const std::string& bank = pick(random, words.banks);
    std::string district = pick(random, words.districts);
    // The district loses its 区 as in drawCompany: 深圳 and 南山区 give 深圳南山支行 after the bank's name.
    if (district.size() > 3 && district.compare(district.size() - 3, 3, "区") == 0) district.resize(district.size() - 3);
    Owner owner;
    owner.name = bank + region.shortName + district + (random.chance(0.7) ? "支行" : "分理处");
    owner.division = divisionOf(random, region);
    return owner;
}

std::string drawPersonName(realism::Random& random, const WordLists& words) {
    std::string name = pick(random, words.familyNames);
    const uint32_t given = random.chance(0.7) ? 2 : 1;
    for (uint32_t i = 0; i < given; ++i) name += pick(random, words.givenNameCharacters);
    return name;
}

std::string drawDate(realism::Random& random) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = 2010 + static_cast<int>(random.below(15));
    const int month = 1 + static_cast<int>(random.below(12));
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The day is drawn from the length of the month already chosen, so the date exists: February
    // 2024 has 28 + 1 = 29 days, February 2023 has 28.
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    const int day = 1 + static_cast<int>(random.below(static_cast<uint32_t>(days)));
    char text[64];
    switch (random.below(3)) {
        case 0: std::snprintf(text, sizeof text, "%04d.%02d.%02d", year, month, day); break;
        case 1: std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day); break;
        default: std::snprintf(text, sizeof text, "%04d年%02d月%02d日", year, month, day); break;
    }
    return text;
}

}  // namespace kelvarion::dataset
