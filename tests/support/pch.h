#pragma once
#include "../../src/pch.h"
#include <QtTest/QTest>
#include <QtTest/QSignalSpy>
