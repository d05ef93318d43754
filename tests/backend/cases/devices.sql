-- The device limit (two devices in use per user in this deployment's settings), decided by the
-- procedures whatever the program does with the verdict.

create function pg_temp.beat(p_device text, p_platform text default 'desktop') returns json language sql
as $$ select public.report_watch_heartbeat(p_device, p_platform, false, 'windows') -> 'device' $$;
create function pg_temp.devices(p_verdict json) returns text language sql
as $$ select string_agg((d ->> 'device_id') || case when (d ->> 'is_current')::boolean then '*' else '' end, ','
                        order by d ->> 'device_id')
        from json_array_elements(p_verdict -> 'active') d $$;

-- Verdicts in order: (user, device, expected status, expected devices in use, * = the caller).
do $$
declare
  c record;
  v json;
begin
  for c in
    select * from (values
      (1, 'alice', 'a-desk', 'granted', 'a-desk*'),
      (2, 'alice', 'a-tv', 'granted', 'a-desk,a-tv*'),
      (3, 'bob', 'b-desk', 'granted', 'b-desk*'),            -- Bob's devices do not count for Alice
      (4, 'alice', 'a-laptop', 'blocked', 'a-desk,a-tv'),    -- the third device of Alice
      (5, 'alice', 'a-desk', 'granted', 'a-desk*,a-tv'),     -- a device in use stays in use
      (6, 'alice', 'a-laptop', 'blocked', 'a-desk,a-tv')     -- and being refused once opens nothing
    ) v(step, who, device, status, in_use)
    order by step
  loop
    perform test.login(case c.who when 'alice' then test.alice() else test.bob() end);
    v := pg_temp.beat(c.device);
    perform test.expect_eq(v ->> 'status', c.status, format('step %s: verdict for %s', c.step, c.device));
    perform test.expect_eq(pg_temp.devices(v), c.in_use, format('step %s: devices in use', c.step));
  end loop;
end
$$;

-- The session object carries every field the program reads.
select test.login(test.alice());
select test.expect(
  (select bool_and((d::jsonb) ?& array['device_id', 'platform', 'os', 'last_seen_at', 'is_current'])
     from json_array_elements(pg_temp.beat('a-desk') -> 'active') d),
  'session objects carry device_id, platform, os, last_seen_at and is_current');

-- A device silent for longer than the session time-out frees its place.
select test.logout();
update public.device_sessions set last_seen_at = now() - interval '6 minutes' where device_id = 'a-tv';
select test.login(test.alice());
select test.expect_eq(pg_temp.beat('a-laptop') ->> 'status', 'granted', 'a stale device frees its place');
select test.expect_eq(pg_temp.devices(pg_temp.beat('a-tv')), 'a-desk,a-laptop', 'the stale device comes back blocked');

-- Each device that comes into use leaves an online event for the user's own watchers.
select test.expect_eq(
  (select string_agg(device_id, ',' order by created_at, device_id) from public.device_online_events),
  'a-desk,a-tv,a-laptop', 'online events Alice sees');

-- Ending a session: Alice's blocked TV stops the laptop and takes its place in the same call.
select test.expect_json(
  (select json_build_object('status', v ->> 'status', 'devices', pg_temp.devices(v))
     from public.end_device_session('a-tv', 'tv', 'a-laptop', 'linux') v),
  '{"status": "granted", "devices": "a-desk,a-tv*"}', 'ending a session grants the caller');
-- The next end within the cooldown is refused with the time it may be tried again.
select test.expect_json(
  (select json_build_object('status', v ->> 'status', 'later', (v ->> 'retry_at')::timestamptz > now())
     from public.end_device_session('a-laptop', 'desktop', 'a-desk', 'windows') v),
  '{"status": "too_soon", "later": true}', 'a second end inside the cooldown');
select test.logout();
update private.device_session_ends set ended_at = now() - interval '1 hour';

-- Naming a device of another user, or none in use, ends nothing.
select test.login(test.alice());
select test.expect_eq(public.end_device_session('a-laptop', 'desktop', 'b-desk', 'windows') ->> 'status', 'blocked',
                      'Alice naming Bob''s device');
select test.logout();
select test.expect_eq((select count(*) from public.device_sessions where user_id = test.bob()), 1::bigint,
                      'Bob''s session after Alice named it');
select test.expect_eq((select count(*) from private.device_session_ends where ended_at > now() - interval '1 minute'),
                      0::bigint, 'an end that ended nothing starts no cooldown');

-- The deployment can switch the limit off through the program's flag.
insert into public.app_config (key, value) values ('device_limit_enabled', 'false');
select test.login(test.alice());
select test.expect_eq(pg_temp.beat('a-laptop') ->> 'status', 'granted', 'no limit while device_limit_enabled is false');

select test.expect_refused('select public.report_watch_heartbeat('''')', 'a heartbeat without a device id', '22023');
select test.login_anon();
select test.expect_refused('select public.report_watch_heartbeat(''x'')', 'a heartbeat without a session');

-- Two devices asking at the same moment for the last place: the second waits for the first and
-- is refused, instead of both being let in. A second connection stands in for the other device.
select test.logout();
create extension dblink;
delete from public.app_config where key = 'device_limit_enabled';
delete from public.device_sessions where user_id = test.alice() and device_id <> 'a-desk';
select dblink_connect('other', format('host=%s dbname=%s user=postgres',
                                      current_setting('unix_socket_directories'), current_database()));
select * from dblink('other', format('select test.login(%L)', test.alice())) t(done text);
begin;
select test.login(test.alice());
select test.expect_eq(pg_temp.beat('a-first') ->> 'status', 'granted', 'the first device takes the last place');
select dblink_send_query('other', 'select public.report_watch_heartbeat(''a-second'') -> ''device'' ->> ''status''');
select pg_sleep(0.3);
commit;
select test.logout();
select test.expect_eq((select status from dblink_get_result('other') r(status text)), 'blocked',
                      'the second device, asking while the first was being let in');
