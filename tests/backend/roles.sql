-- TEST STAND-IN: the platform's API roles (cluster-wide, so made once per test cluster).
create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
