// The one-key drive and size prompts.
#pragma once
#include "control/dispatcher.h"

Step prompt_target_drive();
Step prompt_volume_size();
Step prompt_source_drive();
