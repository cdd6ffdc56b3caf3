#include "quaylink/QuaylinkClient.h"

struct QuaylinkClient::DeliveryState {};

QuaylinkClient::QuaylinkClient(int moduleId, bool, bool) : moduleId_(moduleId) {}
QuaylinkClient::~QuaylinkClient() = default;
bool QuaylinkClient::PostQuaylink(const TagQuaylinkItem&) { return false; }
bool QuaylinkClient::SendQuaylink(const TagQuaylinkItem&, int, TagQuaylinkItemRecv&, unsigned) { return false; }
bool QuaylinkClient::UnRegisterMessageCallbackAll() { return true; }
int QuaylinkClient::CurrentSender() { return -1; }
