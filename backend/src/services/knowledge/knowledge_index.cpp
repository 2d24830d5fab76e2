#include "services/knowledge/knowledge_index.h"
