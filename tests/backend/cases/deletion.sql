-- Account deletion: the step-up code the edge function e-mails, the proof it trades the code for,
-- and delete_own_account, which deletes everything of the caller's only with a valid proof.

-- Alice and Bob each have rows in the tables a deletion must empty.
do $$
declare
  u uuid;
begin
  foreach u in array array[test.alice(), test.bob()] loop
    perform test.login(u);
    perform public.create_account('line', 'u', 'p', 'http://p.test');
    perform public.report_watch_heartbeat('desk', 'desktop', false, 'windows');
    perform public.create_support_ticket('s', 'bug', 'b');
    insert into public.favorites (user_id, account_id, stream_id, stream_type) values (u, 'a', '1', 'movie');
  end loop;
  perform test.logout();
end
$$;

create function pg_temp.rows_of(p_user uuid) returns bigint language sql
as $$
  select (select count(*) from public.accounts where user_id = p_user)
       + (select count(*) from public.favorites where user_id = p_user)
       + (select count(*) from public.device_sessions where user_id = p_user)
       + (select count(*) from public.device_online_events where user_id = p_user)
       + (select count(*) from public.support_tickets where user_id = p_user)
       + (select count(*) from auth.users where id = p_user)
$$;

-- The edge function's side, with the service role: a code, one wrong try, the right one.
select test.login_service();
select set_config('test.code', public.deletion_step_up_request(test.alice()), false);
select test.expect(current_setting('test.code') ~ '^[0-9]{6}$', 'the code is six digits');
select test.expect_eq(public.deletion_step_up_request(test.alice()), null, 'no second code within the resend interval');
select test.expect_eq(public.deletion_step_up_verify(test.alice(),
                        lpad(((current_setting('test.code')::int + 1) % 1000000)::text, 6, '0')),
                      null, 'a wrong code gives no proof');
select test.expect_eq(public.deletion_step_up_verify(test.bob(), current_setting('test.code')), null,
                      'Alice''s code gives Bob no proof');
select set_config('test.proof', public.deletion_step_up_verify(test.alice(), current_setting('test.code')), false);
select test.expect(length(current_setting('test.proof')) >= 32, 'the right code gives a proof');
select test.expect_eq(public.deletion_step_up_verify(test.alice(), current_setting('test.code')), null, 'a code works once');
select set_config('test.bob_proof',
  public.deletion_step_up_verify(test.bob(), (select set_config('test.bob_code', public.deletion_step_up_request(test.bob()), false))),
  false);

-- A user may not ask for codes or proofs on their own.
select test.login(test.alice());
select test.expect_refused(format('select public.deletion_step_up_request(%L)', test.alice()), 'a user asking for a code');
select test.expect_refused(format('select public.deletion_step_up_verify(%L, ''1'')', test.alice()), 'a user verifying a code');

-- Proofs that are not Alice's valid one delete nothing.
do $$
declare
  v_proof text;
begin
  foreach v_proof in array array['', 'guess', current_setting('test.bob_proof'), null] loop
    perform test.expect_refused(format('select public.delete_own_account(%L)', v_proof),
                                format('delete_own_account with proof %s', coalesce(v_proof, 'null')), '42501',
                                'step-up proof required');
  end loop;
end
$$;
select test.logout();
select test.expect_eq(pg_temp.rows_of(test.alice()), 6::bigint, 'Alice''s rows after refused deletions');

-- An expired proof is refused too.
update private.deletion_proofs set expires_at = now() - interval '1 second' where user_id = test.bob();
select test.login(test.bob());
select test.expect_refused(format('select public.delete_own_account(%L)', current_setting('test.bob_proof')),
                           'an expired proof', '42501', 'step-up proof required');

select test.login(test.alice());
select public.delete_own_account(current_setting('test.proof'));
select test.logout();
select test.expect_eq(pg_temp.rows_of(test.alice()), 0::bigint, 'Alice''s rows after her deletion');
select test.expect_eq(pg_temp.rows_of(test.bob()), 6::bigint, 'Bob''s rows after Alice''s deletion');
select test.expect_eq((select count(*) from public.support_messages), 1::bigint, 'only Bob''s message is left');

-- Wrong codes use a code up: after five misses the right code fails as well.
select test.login_service();
select set_config('test.code', public.deletion_step_up_request(test.bob()), false);
select public.deletion_step_up_verify(test.bob(), 'wrong') from generate_series(1, 5);
select test.expect_eq(public.deletion_step_up_verify(test.bob(), current_setting('test.code')), null,
                      'the right code after five wrong ones');
