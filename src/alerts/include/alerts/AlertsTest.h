// A built-in driver for trying the notification path and the calendar
// queries without the user interface or real alerts: a test command word
// shows sample alerts, updates or removes them in the notification centre,
// or posts a sample brief or detail query to the service itself. It reads
// and writes no database and keeps no state.
//
// A stateless singleton, called on the bus's receive thread once the
// endpoint has checked that the command comes from the host's modules.
#pragma once

#include <string>

namespace Lumera {

class AlertsTest {
public:
    static AlertsTest& GetInstance();

    AlertsTest(const AlertsTest&) = delete;
    AlertsTest& operator=(const AlertsTest&) = delete;

    // Runs the command named by the whole text (case included); any other
    // text is only logged.
    void HandleTestMsg(std::string msg);

    void SendOneAlert();
    void SendTwoAlerts();
    void SendThreeAlerts();
    void RemoveOneAlert();
    void RemoveAllAlerts();
    void UpdateAlert();
    void SendManyAlerts();
    void SendBriefInfoRequest();
    void SendDetailInfoRequest();

private:
    AlertsTest() = default;
    ~AlertsTest() = default;
};

}  // namespace Lumera
