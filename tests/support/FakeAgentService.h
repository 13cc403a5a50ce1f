#pragma once
// The tests reach the fake agent service under its old name; it lives beside
// the demo service, which is built on it too.
#include "service_core/FakeAgentService.h"
