// Who a seal belongs to: company names built from the word lists, the other
// owners of seals (offices, schools, hospitals, banks, people), their
// division codes and registration numbers, and dates.
#pragma once

#include <string>

#include "dataset/registration.h"
#include "dataset/words.h"
#include "realism/random.h"

namespace kelvarion::dataset {

struct Owner {
    std::string name;       // as the seal writes it: 深圳市星河科技有限公司
    std::string english;    // SHENZHEN XINGHE TECHNOLOGY CO., LTD. (companies only)
    std::string division;   // six digits: where it is registered
    Registrar registrar = Registrar::Enterprise;
};

// A company: region, brand word, trade and legal form in one of the orders
// names are written in (深圳市星河科技有限公司, 星河（深圳）科技有限公司,
// 深圳星河科技有限公司南山分公司, ...).
Owner drawCompany(realism::Random& random, const WordLists& words);

// An office, school, hospital, association, law firm, cooperative or
// individual business.
Owner drawInstitution(realism::Random& random, const WordLists& words);

// A bank's branch: 中国工商银行股份有限公司深圳南山支行.
Owner drawBankBranch(realism::Random& random, const WordLists& words);

// A person's name of two to four characters.
std::string drawPersonName(realism::Random& random, const WordLists& words);

// A date between 2010 and 2024 as stamps print it: 2023.05.12,
// 2023-05-12 or 2023年05月12日.
std::string drawDate(realism::Random& random);

template <typename T>
const T& pick(realism::Random& random, const std::vector<T>& from) {
    return from[random.below(static_cast<uint32_t>(from.size()))];
}

}  // namespace kelvarion::dataset
