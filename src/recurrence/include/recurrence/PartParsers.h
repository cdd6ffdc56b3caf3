// The fourteen keyword parsers of a recurrence rule, one per RFC 5545
// keyword, registered by EventRecurrence in this order (which is also the
// order of their flags). Stateless and tiny, so they share one header.
#pragma once

#include "recurrence/IPartParser.h"

namespace Lumera {

#define LUMERA_DECLARE_PART_PARSER(ClassName)                        \
    class ClassName final : public IPartParser {                     \
    public:                                                          \
        int ParsePart(std::string value, EventRecurrence& er) override; \
        std::string GetPartName() override;                          \
    }

LUMERA_DECLARE_PART_PARSER(ParseFreq);        // FREQ, flag 1
LUMERA_DECLARE_PART_PARSER(ParseUntil);       // UNTIL, flag 2
LUMERA_DECLARE_PART_PARSER(ParseCount);       // COUNT, flag 4
LUMERA_DECLARE_PART_PARSER(ParseInterval);    // INTERVAL, flag 8
LUMERA_DECLARE_PART_PARSER(ParseBySecond);    // BYSECOND, flag 16
LUMERA_DECLARE_PART_PARSER(ParseByMinute);    // BYMINUTE, flag 32
LUMERA_DECLARE_PART_PARSER(ParseByHour);      // BYHOUR, flag 64
LUMERA_DECLARE_PART_PARSER(ParseByDay);       // BYDAY, flag 128
LUMERA_DECLARE_PART_PARSER(ParseByMonthDay);  // BYMONTHDAY, flag 256
LUMERA_DECLARE_PART_PARSER(ParseByYearDay);   // BYYEARDAY, flag 512
LUMERA_DECLARE_PART_PARSER(ParseByWeekNo);    // BYWEEKNO, flag 1024
LUMERA_DECLARE_PART_PARSER(ParseByMonth);     // BYMONTH, flag 2048
LUMERA_DECLARE_PART_PARSER(ParseBySetPos);    // BYSETPOS, flag 4096
LUMERA_DECLARE_PART_PARSER(ParseWkst);        // WKST, flag 8192

#undef LUMERA_DECLARE_PART_PARSER

}  // namespace Lumera
