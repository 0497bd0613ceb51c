// Page operators of the program's own put in front of what cairo wrote on a one-page PDF or EPS.
#pragma once
#include <string>

// The PDF with `operators` run first on its page, in a content stream of their own beside cairo's,
// the file laid out again with a new cross-reference table. 0, and the PDF untouched, when the file
// is not laid out as cairo writes it (one classic cross-reference table, one page).
int AddOperatorsToPdfPage(std::string* pdf, const std::string& operators);

// The EPS with `operators` run first on its page, right after the page set-up. 0, and the EPS
// untouched, when it has no page set-up or no definitions of the short operators used.
int AddOperatorsToEpsPage(std::string* eps, const std::string& operators);
