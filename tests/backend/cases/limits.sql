-- What one user may try: TV codes guessed, device ids borrowed from another sign-in, deletion
-- codes guessed, the size of what they store, and the pace of support requests.

-- TV codes: a few wrong guesses, then every decision is refused until the window moves on, even
-- for a real code, which stays pending.
insert into public.tv_login_codes (user_code, status, expires_at) values ('REAL-0001', 'pending', now() + interval '5 minutes');
select test.login(test.bob());
do $$
begin
  for i in 1..5 loop
    perform test.expect_eq(public.tv_login_deny(format('GUES-%s', lpad(i::text, 4, '0'))), 'not_found', format('guess %s', i));
  end loop;
end
$$;
select test.expect_eq(public.tv_login_approve('REAL-0001'), 'rate_limited', 'a real code past the limit');
select test.expect_eq(public.tv_login_deny('GUES-0009'), 'rate_limited', 'a further guess');
select test.login(test.alice());
select test.expect_eq(public.tv_login_deny('GUES-0001'), 'not_found', 'another user has guesses of their own');
select test.logout();
select test.expect_eq((select status from public.tv_login_codes where user_code = 'REAL-0001'), 'pending', 'the real code untouched');
update private.tv_login_wrong_guesses set guessed_at = now() - interval '16 minutes' where user_id = test.bob();
select test.login(test.bob());
select test.expect_eq(public.tv_login_approve('REAL-0001'), 'approved', 'after the window');
select test.expect_eq(public.tv_login_approve('REAL-0001'), 'approved', 'the decider may ask again');

-- Devices: the same device id from another sign-in is another device and takes a place of its
-- own; it changes nothing of the device it copies. The caller may end the session it left behind.
create function pg_temp.beat(p_device text, p_os text) returns json language sql
as $$ select public.report_watch_heartbeat(p_device, 'desktop', false, p_os) -> 'device' $$;
select test.login_session(test.alice(), 'sess-1');
select test.expect_eq(pg_temp.beat('a-desk', 'windows') ->> 'status', 'granted', 'first device');
select test.login_session(test.alice(), 'sess-2');
select test.expect_eq(pg_temp.beat('a-tv', 'linux') ->> 'status', 'granted', 'second device');
select test.login_session(test.alice(), 'sess-3');
select test.expect_eq(pg_temp.beat('a-desk', 'forged') ->> 'status', 'blocked', 'a third machine naming the first device');
select test.logout();
select test.expect_json(
  (select json_agg(json_build_object('device', device_id, 'os', os, 'session', auth_session_id) order by device_id)
     from public.device_sessions where user_id = test.alice()),
  '[{"device": "a-desk", "os": "windows", "session": "sess-1"}, {"device": "a-tv", "os": "linux", "session": "sess-2"}]',
  'the devices in use as they were');
select test.login_session(test.alice(), 'sess-1');
select test.expect_eq(pg_temp.beat('a-desk', 'windows 11') ->> 'status', 'granted', 'the first device again');
select test.expect_json(
  (select json_agg(d ->> 'is_current' order by d ->> 'device_id') from json_array_elements(pg_temp.beat('a-desk', null) -> 'active') d),
  '["true", "false"]', 'the caller is the current one');
-- A new sign-in on the first machine: blocked by its own old session, which it may end.
select test.login_session(test.alice(), 'sess-4');
select test.expect_eq(pg_temp.beat('a-desk', 'windows 11') ->> 'status', 'blocked', 'a new sign-in of the same machine');
select test.expect_eq(public.end_device_session('a-desk', 'desktop', 'a-desk', 'windows 11') ->> 'status', 'granted',
                      'ending the session it left behind');
select test.logout();
select test.expect_json(
  (select json_agg(json_build_object('device', device_id, 'session', auth_session_id) order by device_id)
     from public.device_sessions where user_id = test.alice()),
  '[{"device": "a-desk", "session": "sess-4"}, {"device": "a-tv", "session": "sess-2"}]', 'rebound to the new sign-in');

-- Deletion codes: a new code no longer starts the guessing again; ten wrong codes a day at most.
-- (The edge function calls these as the service role; here the superuser also moves time on.)
select test.logout();
do $$
declare
  v_code text;
  v_wrong integer := 0;
begin
  for round in 1..3 loop
    update private.deletion_codes set created_at = now() - interval '2 minutes' where user_id = test.bob();
    v_code := public.deletion_step_up_request(test.bob());
    perform test.expect(v_code is not null, format('code %s', round));
    for i in 1..4 loop
      exit when v_wrong = 10;
      perform test.expect_eq(public.deletion_step_up_verify(test.bob(), case when v_code = '000000' then '111111' else '000000' end),
                             null, 'a wrong code');
      v_wrong := v_wrong + 1;
    end loop;
  end loop;
  perform test.expect_eq(public.deletion_step_up_verify(test.bob(), v_code), null, 'the right code past the daily cap');
  update private.deletion_wrong_codes set day = day - 1 where user_id = test.bob();
  perform test.expect(public.deletion_step_up_verify(test.bob(), v_code) is not null, 'the right code the next day');
end
$$;

-- Sizes: what users write is capped; the play-on-TV payload is refused over 4 KiB.
select test.login(test.alice());
select test.expect_refused(format('select public.create_account(%L, ''u'', ''p'', ''http://h'')', repeat('n', 201)),
                           'an account name over the cap', '23514');
select test.expect_refused(format('select public.create_account(''n'', ''u'', %L, ''http://h'')', repeat('p', 513)),
                           'a password over the cap', '23514');
select test.expect_refused(format('insert into public.favorites (user_id, account_id, stream_id, stream_type) values (%L, ''a'', %L, ''live'')',
                                  test.alice(), repeat('s', 201)),
                           'a stream id over the cap', '23514');
select set_config('test.account', (select id::text from public.create_account('Home', 'u', 'p', 'http://h')), false);
select test.logout();
insert into public.app_config (key, value) values ('remote_play_enabled', 'true') on conflict (key) do update set value = excluded.value;
update public.device_sessions set platform = 'tv' where user_id = test.alice() and device_id = 'a-tv';
select test.login_session(test.alice(), 'sess-4');
select test.expect_refused(format('select public.report_watch_heartbeat(''a-desk'', ''desktop'', false, %L)', repeat('o', 201)),
                           'an os over the cap', '23514');
select test.expect_json(
  public.send_remote_play('a-desk', 'a-tv', jsonb_build_object('type', 'movie', 'account_id', current_setting('test.account'),
                                                               'stream_id', '1', 'title', repeat('t', 5000))) -> 'status',
  '"invalid_payload"', 'a payload over 4 KiB');
select test.expect_json(
  public.send_remote_play('a-desk', 'a-tv', jsonb_build_object('type', 'movie', 'account_id', current_setting('test.account'),
                                                               'stream_id', '1', 'title', 'Heat')) -> 'status',
  '"sent"', 'an ordinary payload');

-- Support: ten messages a minute, ten tickets a day.
select test.login(test.bob());
select set_config('test.ticket', (public.create_support_ticket('Help', 'bug', 'first') -> 'ticket' ->> 'id'), false);
do $$
begin
  for i in 2..10 loop
    insert into public.support_messages (ticket_id, sender_type, body) values (current_setting('test.ticket')::uuid, 'user', 'm' || i);
  end loop;
end
$$;
select test.expect_refused(format('insert into public.support_messages (ticket_id, sender_type, body) values (%L, ''user'', ''11'')',
                                  current_setting('test.ticket')),
                           'the eleventh message in a minute', 'PT429', 'rate_limited');
select test.logout();
insert into public.support_messages (ticket_id, sender_type, body) values (current_setting('test.ticket')::uuid, 'admin', 'the team answers');
update public.support_messages set created_at = now() - interval '2 minutes' where ticket_id::text = current_setting('test.ticket');
select test.login(test.bob());
insert into public.support_messages (ticket_id, sender_type, body) values (current_setting('test.ticket')::uuid, 'user', 'later');
do $$
begin
  for i in 2..10 loop
    update public.support_tickets set status = 'closed' where user_id = test.bob();
    perform test.expect_json(public.create_support_ticket('Again', 'bug', 'x') -> 'status', '"ok"', format('ticket %s', i));
  end loop;
end
$$;
update public.support_tickets set status = 'closed' where user_id = test.bob();
select test.expect_refused('select public.create_support_ticket(''More'', ''bug'', ''x'')', 'the eleventh ticket in a day',
                           'PT429', 'rate_limited');
