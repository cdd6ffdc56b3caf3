// One button of an alert's notification and the kinds of button there are.
// A plain value.
#pragma once

#include <string>

namespace Lumera {

enum ALERT_ACTION_TYPE : int {
    DELAY_REMIND = 1,  // remind again in five minutes
    JOIN_MEETING = 2,  // open the event's meeting link
};

struct AlertAction {
    int id = 0;         // index in the alert's actions; "intent" out, "clickId" back
    std::string title;  // localised button text
    int type = 0;       // an ALERT_ACTION_TYPE
};

}  // namespace Lumera
