// Interface of the statement builders: each builds its statement text from
// the pieces set on it. Builders only produce text; they never touch the
// database and never fail. Local objects of one call, one thread.
#pragma once

#include <string>

namespace Lumera {

class SqlBuilderBase {
public:
    virtual ~SqlBuilderBase() = default;

    // Builds the statement (no trailing ";") into the cached text and
    // returns it; calling it again gives the same text.
    virtual const std::string& GetSql() = 0;

protected:
    SqlBuilderBase() = default;
    SqlBuilderBase(const SqlBuilderBase&) = default;
    SqlBuilderBase(SqlBuilderBase&&) noexcept = default;
    SqlBuilderBase& operator=(const SqlBuilderBase&) = default;
    SqlBuilderBase& operator=(SqlBuilderBase&&) noexcept = default;

    std::string sql_;
};

}  // namespace Lumera
