// Handlers of the calendar UI's three queries.

#include "plugin/IpcRoutes.h"

#include "messaging/IPCHandler.h"

#include "logging/Logging.h"
#include "messaging/IpcPayload.h"
#include "uiquery/CalendarUIHelper.h"

namespace Lumera {

void IpcRoutes::OnGetBriefCalendarInfo(TagQuaylinkItem& item)
{
    LOG_WARN("[CalendarService] IPCHandler::OnGetBriefCalendarInfo");
    if (!IpcPayload::FullCheck(item, "OnGetBriefCalendarInfo")) {
        return;
    }
    CalendarUIHelper::GetInstance().GetBriefCalendarInfo(IpcPayload::ReadText(item));
    // The brief query is the UI's month view: it also gets the year's working
    // and free days when they were just refreshed.
    CalendarUIHelper::GetInstance().SendWorkFreeDay(false);
}

void IpcRoutes::OnSearchEventByKeyWord(TagQuaylinkItem& item)
{
    // The UI's log readers know this handler by the misspelt name.
    LOG_WARN("[CalendarService] IPCHandler::OnCearchEventByKeyWord");
    if (!IpcPayload::FullCheck(item, "OnCearchEventByKeyWord")) {
        return;
    }
    CalendarUIHelper::GetInstance().SearchEventByKeyWord(IpcPayload::ReadText(item));
}

void IpcRoutes::OnGetDetailCalendarInfo(TagQuaylinkItem& item)
{
    LOG_WARN("[CalendarService] IPCHandler::OnGetDetailCalendarInfo");
    if (!IpcPayload::FullCheck(item, "OnGetDetailCalendarInfo")) {
        return;
    }
    CalendarUIHelper::GetInstance().GetDetailCalendarInfo(IpcPayload::ReadText(item));
}

}  // namespace Lumera
