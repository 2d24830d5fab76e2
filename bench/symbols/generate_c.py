#!/usr/bin/env python3
"""Writes a C server source of about 10,000 lines to the path given: the shapes found in real
servers (Allman and K&R braces, return types on their own line, tagged and anonymous typedef
structs, function-pointer typedefs, tables, macros spanning lines, braces in strings, characters
and comments), repeated with varied names so every declaration is distinct."""

import sys

HEAD = r'''/*
 * srv.c - a small event-driven server. { braces in a comment }
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SRV_OK 0
#define SRV_ERROR -1
#define SRV_CHECK(x) do { \
        if (!(x)) { \
            return SRV_ERROR; \
        } \
    } while (0)

typedef int srv_int_t;
typedef unsigned char u_char;
typedef struct srv_conn_s srv_conn_t;
typedef void (*srv_handler_pt)(srv_conn_t *c);

struct srv_conn_s {
    int fd;
    srv_handler_pt handler;
    char buf[512];
};

'''

def block(i):
    n = f"{i:03d}"
    return rf'''
/* module {n}: "{{" starts a block; '}}' ends it. */

typedef struct {{
    int             id;
    const char     *name;
    srv_handler_pt  on_read;
}} srv_module{n}_conf_t;

typedef struct srv_event{n}_s {{
    int     type;
    void   *data;
}} srv_event{n}_t;

enum srv_state{n} {{
    SRV_STATE{n}_IDLE = 0,
    SRV_STATE{n}_READ,
    SRV_STATE{n}_WRITE
}};

union srv_value{n} {{
    int     i;
    double  d;
}};

typedef srv_int_t (*srv_module{n}_init_pt)(srv_module{n}_conf_t *conf);

static const char *srv_names{n}[] = {{
    "{{open}}",
    "close}}",
    NULL
}};

static srv_int_t srv_module{n}_init(srv_module{n}_conf_t *conf);
static void srv_module{n}_read(srv_conn_t *c);

static srv_int_t
srv_module{n}_init(srv_module{n}_conf_t *conf)
{{
    if (conf == NULL) {{
        return SRV_ERROR;
    }}
    conf->id = {i};
    conf->name = "module {n} {{";
    conf->on_read = srv_module{n}_read;
    return SRV_OK;
}}

static void
srv_module{n}_read(srv_conn_t *c)
{{
    char  ch = '{{';
    int   n;

    n = (int) strlen(c->buf);
    while (n > 0 && c->buf[n - 1] != '}}') {{
        n--;
    }}
    if (ch == '{{') {{
        c->handler = NULL;
    }}
}}

int srv_module{n}_write(srv_conn_t *c, const u_char *data, size_t len) {{
    size_t  i;

    for (i = 0; i < len; i++) {{
        c->buf[i % sizeof(c->buf)] = (char) data[i];
    }}
    /* a closing brace in a comment: }} */
    return (int) len;
}}

srv_event{n}_t *
srv_event{n}_create(int type)
{{
    srv_event{n}_t  *ev;

    ev = malloc(sizeof(srv_event{n}_t));
    if (ev == NULL) {{
        return NULL;
    }}
    ev->type = type;
    ev->data = NULL;
    return ev;
}}

static int srv_module{n}_parse(const char *line)
{{
    const char *p = line;
    int depth = 0;

    for (; *p; p++) {{
        switch (*p) {{
        case '{{':
            depth++;
            break;
        case '}}':
            depth--;
            break;
        default:
            break;
        }}
    }}
    printf("depth {{%d}}\n", depth);
    return depth;
}}
'''

def main():
    out = [HEAD]
    i = 0
    while sum(part.count("\n") for part in out) < 10000:
        out.append(block(i))
        i += 1
    out.append(r'''
int
main(int argc, char **argv)
{
    (void) argc;
    (void) argv;
    return srv_module000_parse("{}") == 0 ? 0 : 1;
}
''')
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
